#include "alerts/AlertCheck.h"
#include "language/Translations.h"
#include "market/MarketCatalogue.h"
#include "market/TickerValue.h"
#include "presentation/MarketTableModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

QList<Message> readTs(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            message = Message{context, {}, {}, true};
        } else if (xml.name() == u"source") {
            message.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            message.finished = xml.attributes().value(QStringLiteral("type")).isEmpty();
            message.translation = xml.readElementText();
            messages.append(message);
        }
    }
    return messages;
}

QString tsPath()
{
    return QStringLiteral(TARVEX_SOURCE_DIR "/translations/tarvex_en.ts");
}

QString header(const MarketTableModel &model)
{
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) {
        cells << model.cellText(0, c);
    }
    return cells.join(u'|');
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Translations::install(QLocale::c()); }

    void languageFor_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("C") << QLocale::c() << UiLanguage::Chinese;
        QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN")) << UiLanguage::Chinese;
        QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW")) << UiLanguage::Chinese;
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << UiLanguage::English;
        QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB")) << UiLanguage::English;
        QTest::newRow("en_IN") << QLocale(QStringLiteral("en_IN")) << UiLanguage::English;
        // No French translation: the design's language stays.
        QTest::newRow("fr_FR") << QLocale(QStringLiteral("fr_FR")) << UiLanguage::Chinese;
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << UiLanguage::Chinese;
    }

    void languageFor()
    {
        QFETCH(QLocale, locale);
        QFETCH(UiLanguage, language);
        QCOMPARE(Translations::languageFor(locale), language);
    }

    void texts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("noTime");
        QTest::addColumn<QString>("alert");
        const QString chineseHeader = QStringLiteral("市场(￥)|最新|买一|卖一|最高|最低|成交");
        const QString chineseAlert = QStringLiteral("OkCoin LTC的价格已经大于￥150");
        QTest::newRow("C") << QLocale::c() << chineseHeader
                           << QStringLiteral("最后更新于:2013-12-18 16:04:05")
                           << QStringLiteral("最后更新于:暂无") << chineseAlert;
        QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN")) << chineseHeader
                               << QStringLiteral("最后更新于:2013-12-18 16:04:05")
                               << QStringLiteral("最后更新于:暂无") << chineseAlert;
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US"))
                               << QStringLiteral("Market (￥)|Last|Bid|Ask|High|Low|Volume")
                               << QStringLiteral("Last updated: 2013-12-18 16:04:05")
                               << QStringLiteral("Last updated: not yet")
                               << QStringLiteral("The price of OkCoin LTC is now above ￥150");
    }

    // What the user reads follows the language; the catalogue's own labels
    // (what other code compares) do not.
    void texts()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, header);
        QFETCH(QString, footer);
        QFETCH(QString, noTime);
        QFETCH(QString, alert);
        Translations::install(locale);
        const MarketTableModel model({}, {}, DisplayCurrency::Cny);
        QCOMPARE(::header(model), header);
        QCOMPARE(
            MarketTableModel::updateTimeText(TickerValue(QStringLiteral("2013-12-18 16:04:05"))),
            footer);
        QCOMPARE(MarketTableModel::updateTimeText(TickerValue()), noTime);
        QCOMPARE(AlertCheck::subtitleFor(QStringLiteral("OkCoin LTC"), QStringLiteral("大于"),
                                         QStringLiteral("RMB"), QStringLiteral("150.8")),
                 alert);
        QCOMPARE(MarketCatalogue::columnTitles().first(), QStringLiteral("最新"));
    }

    // A percent sign in a market name or an update time is text, not a place.
    void argumentsAreNotReparsed()
    {
        Translations::install(QLocale(QStringLiteral("en_US")));
        QCOMPARE(MarketTableModel::updateTimeText(TickerValue(QStringLiteral("%1 %2"))),
                 QStringLiteral("Last updated: %1 %2"));
        QCOMPARE(AlertCheck::subtitleFor(QStringLiteral("A%2"), QStringLiteral("小于"),
                                         QStringLiteral("USD"), QStringLiteral("3")),
                 QStringLiteral("The price of A%2 is now below $3"));
    }

    void qtOwnTextsFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("Connection refused");
        QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN")) << QStringLiteral("连接被拒绝");
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US"))
                               << QStringLiteral("Connection refused");
    }

    void qtOwnTextsFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        Translations::install(locale);
        QCOMPARE(QCoreApplication::translate("QNativeSocketEngine", "Connection refused"), text);
    }

    // Every message of the file is translated, and the embedded file says so.
    void everyMessageTranslated()
    {
        const QList<Message> messages = readTs(tsPath());
        QVERIFY(messages.size() > 30);
        Translations::install(QLocale(QStringLiteral("en_US")));
        for (const Message &message : messages) {
            QVERIFY2(message.finished && !message.translation.isEmpty(),
                     qPrintable(message.source));
            QCOMPARE(QCoreApplication::translate(message.context.toUtf8().constData(),
                                                 message.source.toUtf8().constData()),
                     message.translation);
        }
    }

    // A text marked in the sources but missing from the file would stay
    // Chinese for English users: the file must hold what lupdate finds.
    void fileIsUpToDate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
        QProcess lupdate;
        lupdate.setWorkingDirectory(QStringLiteral(TARVEX_SOURCE_DIR));
        lupdate.start(QStringLiteral(TARVEX_LUPDATE_PATH),
                      {QStringLiteral("src"), QStringLiteral("cli"), QStringLiteral("resources/ui"),
                       QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-ts"),
                       fresh});
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        const auto keys = [](const QList<Message> &messages) {
            QStringList list;
            for (const Message &message : messages) {
                list << message.context + u'\n' + message.source;
            }
            list.sort();
            return list;
        };
        QCOMPARE(keys(readTs(tsPath())), keys(readTs(fresh)));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "TestTranslations.moc"
