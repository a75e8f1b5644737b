#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "language/Translations.h"
#include "preferences/AlertRowEditor.h"
#include "preferences/GeneralPane.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The forms in the user's language still store the design's texts.
class TestTranslatedForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        m_store = std::make_unique<SettingsStore>(path());
        DefaultSettings::registerDefaults(*m_store);
        m_alerts = std::make_unique<AlertCheck>(*m_store, AlertCheck::Deliver());
    }

    void cleanup()
    {
        Translations::install(QLocale::c());
        m_alerts.reset();
        m_store.reset();
    }

    void rowEditorStoresDesignTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("C") << QLocale::c() << QStringList{"大于", "小于", "涨跌超过"};
        QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN"))
                               << QStringList{"大于", "小于", "涨跌超过"};
        QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB"))
                               << QStringList{"above", "below", "moves by"};
    }

    void rowEditorStoresDesignTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, labels);
        Translations::install(locale);
        AlertRowEditor editor(*m_store, m_notifier, *m_alerts,
                              AlertRule{"id", "OkCoin LTC", "小于", "RMB", "150", true});
        QComboBox *condition = editor.conditionButton();
        QCOMPARE(condition->count(), 3);
        QCOMPARE(condition->currentText(), labels.at(1));
        QCOMPARE(condition->itemText(0), labels.at(0));
        QCOMPARE(condition->itemText(2), labels.at(2));

        condition->setCurrentIndex(0);
        Q_EMIT condition->activated(0);
        const QVariantMap rules = onDisk().value(SettingsKeys::Notifier).toMap();
        QCOMPARE(rules.value("id").toMap(), (QVariantMap{{"agent", "OkCoin LTC"},
                                                         {"condition", "大于"},
                                                         {"currency", "RMB"},
                                                         {"price", "150"},
                                                         {"invalid", false}}));
    }

    // A stored condition the menus do not offer still shows, as itself.
    void unknownConditionShowsAsStored()
    {
        Translations::install(QLocale(QStringLiteral("en_US")));
        AlertRowEditor editor(*m_store, m_notifier, *m_alerts,
                              AlertRule{"id", "OkCoin LTC", "等于", "USD", "1", false});
        QCOMPARE(editor.conditionButton()->currentText(), "等于");
        editor.update();
        QCOMPARE(AlertRuleStore(*m_store).rules().first().condition, "等于");
    }

    void masterBoxes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("keys");
        QTest::newRow("C, BTC") << QLocale::c() << "btcBtn"
                                << "比特币"
                                << "btc" << 14;
        QTest::newRow("en_US, BTC") << QLocale(QStringLiteral("en_US")) << "btcBtn"
                                    << "Bitcoin"
                                    << "btc" << 14;
        QTest::newRow("en_US, LTC") << QLocale(QStringLiteral("en_US")) << "ltcBtn"
                                    << "Litecoin"
                                    << "ltc" << 5;
    }

    // The masters read in the user's language and still select their coin.
    void masterBoxes()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, master);
        QFETCH(QString, title);
        QFETCH(QString, list);
        QFETCH(int, keys);
        Translations::install(locale);
        m_store->setValue(SettingsKeys::Markets, QVariantMap{});
        GeneralPane pane(*m_store, m_notifier);
        pane.ensureLoaded();
        auto *box = pane.findChild<QCheckBox *>(master);
        QVERIFY(box);
        QCOMPARE(box->text(), title);
        box->click();
        QCOMPARE(onDisk().value(SettingsKeys::Markets).toMap().value(list).toList().size(), keys);
    }

private:
    QString path() const { return m_dir.filePath("settings.json"); }

    QVariantMap onDisk() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).toVariant().toMap()
                   : QVariantMap();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    SettingsNotifier m_notifier;
    std::unique_ptr<AlertCheck> m_alerts;
};

QTEST_MAIN(TestTranslatedForms)
#include "TestTranslatedForms.moc"
