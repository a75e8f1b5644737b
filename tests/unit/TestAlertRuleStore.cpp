#include "alerts/AlertRuleStore.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

namespace {

QVariantMap record(const QString &market, const QString &condition, const QString &currency,
                   const QString &price, bool invalid)
{
    return {{"agent", market},
            {"condition", condition},
            {"currency", currency},
            {"price", price},
            {"invalid", invalid}};
}

} // namespace

class TestAlertRuleStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    int m_fileCounter = 0;

    // The rule set as a fresh reader of the file sees it: what was flushed.
    QVariant onDisk() const
    {
        SettingsStore reader(m_settings->filePath());
        return reader.value(SettingsKeys::Notifier);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(
            m_dir.filePath(QString("store-%1/settings.json").arg(++m_fileCounter)));
    }

    void cleanup() { m_settings.reset(); }

    void nothingStoredListsNothing()
    {
        AlertRuleStore rules(*m_settings);
        QVERIFY(rules.rules().isEmpty());
    }

    void firstSaveCreatesTheSetAndFlushes()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("id1", "OkCoin LTC", "大于", "RMB", "150");
        const AlertRule expected{"id1", "OkCoin LTC", "大于", "RMB", "150", false};
        QCOMPARE(rules.rules(), QList<AlertRule>{expected});
        QCOMPARE(onDisk(), QVariant(QVariantMap(
                               {{"id1", record("OkCoin LTC", "大于", "RMB", "150", false)}})));
    }

    void saveReplacesTheWholeRecordAndRearms()
    {
        m_settings->setValue(SettingsKeys::Notifier,
                             QVariantMap{{"id1", record("OkCoin LTC", "大于", "RMB", "150", true)},
                                         {"id2", record("Huobi", "小于", "USD", "7", true)}});
        AlertRuleStore rules(*m_settings);
        rules.save("id1", "比特币中国", "小于", "USD", "");
        QCOMPARE(rules.rules().size(), 2);
        QCOMPARE(onDisk().toMap().value("id1"),
                 QVariant(record("比特币中国", "小于", "USD", "", false)));
        // The other rule is untouched, fired flag and all.
        QCOMPARE(onDisk().toMap().value("id2"),
                 QVariant(record("Huobi", "小于", "USD", "7", true)));
    }

    void identicalRulesAreTwoEntries()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("a", "Huobi", "大于", "RMB", "1");
        rules.save("b", "Huobi", "大于", "RMB", "1");
        QCOMPARE(rules.rules().size(), 2);
        QCOMPARE(rules.markFired({"a"}), QStringList{"a"});
        QCOMPARE(rules.rules().at(0).invalid, true);
        QCOMPARE(rules.rules().at(1).invalid, false);
    }

    void removeDeletesAndFlushes()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("a", "Huobi", "大于", "RMB", "1");
        rules.save("b", "Huobi", "小于", "RMB", "2");
        rules.remove("a");
        QCOMPARE(onDisk(),
                 QVariant(QVariantMap({{"b", record("Huobi", "小于", "RMB", "2", false)}})));
        // An identifier that is not stored: the set is written back unchanged.
        rules.remove("missing");
        QCOMPARE(onDisk(),
                 QVariant(QVariantMap({{"b", record("Huobi", "小于", "RMB", "2", false)}})));
        rules.remove("b");
        QCOMPARE(onDisk(), QVariant(QVariantMap()));
    }

    void removeWritesNothingWhenNothingIsStored()
    {
        AlertRuleStore rules(*m_settings);
        rules.remove("a");
        QVERIFY(!m_settings->value(SettingsKeys::Notifier).isValid());
        QVERIFY(!QFile::exists(m_settings->filePath()));
    }

    void storedValueThatIsNotADictionary_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("string") << QVariant("rules");
        QTest::newRow("list") << QVariant(QVariantList{1, 2});
        QTest::newRow("number") << QVariant(3);
    }

    void storedValueThatIsNotADictionary()
    {
        QFETCH(QVariant, stored);
        m_settings->setValue(SettingsKeys::Notifier, stored);
        QVERIFY(m_settings->synchronize());
        const QVariant before = m_settings->value(SettingsKeys::Notifier);
        AlertRuleStore rules(*m_settings);
        QVERIFY(rules.rules().isEmpty());
        rules.remove("a");
        QCOMPARE(m_settings->value(SettingsKeys::Notifier), before);
        QCOMPARE(rules.markFired({"a"}), QStringList());
        QCOMPARE(m_settings->value(SettingsKeys::Notifier), before);
        rules.save("a", "Huobi", "大于", "RMB", "1");
        QCOMPARE(onDisk(),
                 QVariant(QVariantMap({{"a", record("Huobi", "大于", "RMB", "1", false)}})));
    }

    void missingEntriesReadAsNothing()
    {
        m_settings->setValue(SettingsKeys::Notifier,
                             QVariantMap{{"a", QVariantMap{{"agent", "Huobi"}}},
                                         {"b", QString("not a record")},
                                         {"c", QVariantMap{{"price", 12.5}, {"invalid", true}}}});
        AlertRuleStore rules(*m_settings);
        const QList<AlertRule> listed = rules.rules();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[0], (AlertRule{"a", "Huobi", {}, {}, {}, false}));
        QVERIFY(listed[0].condition.isNull());
        QCOMPARE(listed[1], (AlertRule{"b", {}, {}, {}, {}, false}));
        QCOMPARE(listed[2], (AlertRule{"c", {}, {}, {}, "12.5", true}));
    }

    void listsInTheStoredOrder()
    {
        AlertRuleStore rules(*m_settings);
        for (const char *id : {"c", "a", "b"}) {
            rules.save(id, "Huobi", "大于", "RMB", "1");
        }
        QStringList ids;
        for (const AlertRule &rule : rules.rules()) {
            ids << rule.identifier;
        }
        QCOMPARE(ids, m_settings->dictionaryValue(SettingsKeys::Notifier)->keys());
    }

    void markFiredSetsInvalidWithoutFlushing()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("a", "Huobi", "大于", "RMB", "1");
        rules.save("b", "Huobi", "小于", "RMB", "2");

        // Another writer changes the record after the check read it: the mark
        // keeps what stands in the store at the moment of writing.
        {
            SettingsStore other(m_settings->filePath());
            QVariantMap set = *other.dictionaryValue(SettingsKeys::Notifier);
            set.insert("a", record("Huobi", "大于", "RMB", "99", false));
            other.setValue(SettingsKeys::Notifier, set);
            QVERIFY(other.synchronize());
        }

        QCOMPARE(rules.markFired({"a"}), QStringList{"a"});
        const QList<AlertRule> seen = rules.rules();
        QCOMPARE(seen.at(0), (AlertRule{"a", "Huobi", "大于", "RMB", "99", true}));
        QCOMPARE(seen.at(1), (AlertRule{"b", "Huobi", "小于", "RMB", "2", false}));
        // Not flushed by the mark itself...
        QCOMPARE(onDisk().toMap().value("a").toMap().value("invalid"), QVariant(false));
        // ...but saved by the store soon after.
        QTRY_COMPARE(onDisk().toMap().value("a").toMap().value("invalid"), QVariant(true));
    }

    void markFiredOfAnUnknownRuleDoesNothing()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("a", "Huobi", "大于", "RMB", "1");
        QCOMPARE(rules.markFired({"gone", "a"}), QStringList{"a"});
        QCOMPARE(m_settings->dictionaryValue(SettingsKeys::Notifier)->keys(), QStringList{"a"});
        QVERIFY(rules.rules().first().invalid);
    }

    void identifierForm_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<quint64>("random");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utc") << QDateTime(QDate(2014, 1, 5), QTime(10, 20, 30), QTimeZone::utc())
                             << quint64(1804289383)
                             << "MjAxNC0wMS0wNSAxMDoyMDozMCArMDAwMDE4MDQyODkzODM=";
        QTest::newRow("other zone is written in utc")
            << QDateTime(QDate(2014, 1, 5), QTime(10, 20, 30), QTimeZone(8 * 3600)) << quint64(0)
            << "MjAxNC0wMS0wNSAwMjoyMDozMCArMDAwMDA=";
    }

    void identifierForm()
    {
        QFETCH(QDateTime, now);
        QFETCH(quint64, random);
        QFETCH(QString, expected);
        QCOMPARE(AlertRuleStore::makeIdentifier(now, random), expected);
    }

    void newIdentifiersAreUniqueAndWellFormed()
    {
        const QRegularExpression form("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\d+$");
        QSet<QString> seen;
        for (int i = 0; i < 1000; ++i) {
            const QString id = AlertRuleStore::makeIdentifier();
            QVERIFY(!id.contains('\n'));
            QVERIFY(QRegularExpression("^[A-Za-z0-9+/]+=*$").match(id).hasMatch());
            const QString text = QString::fromUtf8(QByteArray::fromBase64(id.toLatin1()));
            QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestAlertRuleStore)
#include "TestAlertRuleStore.moc"
