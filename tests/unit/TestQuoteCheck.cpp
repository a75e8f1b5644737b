#include "live/LiveSource.h"
#include "live/LiveTickerFeed.h"
#include "live/QuoteCheck.h"
#include "market/TickerClient.h"
#include "support/StandInExchanges.h"
#include "support/TickerFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

const QDateTime kStart(QDate(2026, 12, 18), QTime(9, 30, 0));

double cents(double value)
{
    return std::round(value * 100) / 100;
}

} // namespace

// What a quote must be to be served: the rules alone, then what the live
// feed serves of an exchange's reply that breaks one or lacks a value.
class TestQuoteCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void refusal_data();
    void refusal();
    void served_data();
    void served();

private:
    std::unique_ptr<LiveTickerFeed> makeFeed(std::optional<double> fixedRate = std::nullopt);
    // One poll cycle at the current clock; its log line.
    QString poll();
    QJsonObject document() const;

    std::unique_ptr<StandInExchanges> m_exchanges;
    std::unique_ptr<LiveTickerFeed> m_feed;
    QDateTime m_now;
};

void TestQuoteCheck::init()
{
    m_feed.reset();
    m_exchanges = std::make_unique<StandInExchanges>();
    QVERIFY(m_exchanges->listen());
    m_exchanges->setClock([this] { return m_now; });
    m_now = kStart;
    m_feed = makeFeed();
}

std::unique_ptr<LiveTickerFeed> TestQuoteCheck::makeFeed(std::optional<double> fixedRate)
{
    LiveTickerFeed::Settings settings;
    settings.pollInterval = std::chrono::seconds(1);
    settings.sourceUrls = m_exchanges->sourceUrls();
    settings.fixedUsdToCny = fixedRate;
    settings.clock = [this] { return m_now; };
    auto feed = std::make_unique<LiveTickerFeed>(settings);
    feed->setLogging(false);
    return feed;
}

QString TestQuoteCheck::poll()
{
    QSignalSpy cycle(m_feed.get(), &LiveTickerFeed::cycleFinished);
    m_feed->pollNow();
    if (cycle.isEmpty() && !cycle.wait(5000)) {
        return "(no end of cycle)";
    }
    return cycle.first().first().toString();
}

QJsonObject TestQuoteCheck::document() const
{
    return QJsonDocument::fromJson(m_feed->current().json).object();
}

void TestQuoteCheck::refusal_data()
{
    // last, bid, ask, high, low, volume, open; -1: absent
    QTest::addColumn<QList<double>>("quote");
    QTest::addColumn<double>("rate");     // 0: none known
    QTest::addColumn<QString>("refusal"); // empty: served

    const QList<double> good{87412, 87405, 87416, 88250, 85742, 1284.6, 86240};
    auto with = [&good](qsizetype index, double value) {
        QList<double> quote = good;
        quote[index] = value;
        return quote;
    };
    QTest::newRow("good") << good << 7.1 << "";
    QTest::newRow("good, no rate yet") << good << 0.0 << "";
    QTest::newRow("everything but the last absent")
        << QList<double>{87412, -1, -1, -1, -1, -1, -1} << 7.1 << "";
    QTest::newRow("bid equal to ask") << with(1, 87416) << 7.1 << "";
    QTest::newRow("last 10% above the high") << with(0, 88250 * 1.1) << 7.1 << "";
    QTest::newRow("last a little more")
        << with(0, 97076) << 7.1 << "last 97076 is more than 10% above the high 88250";
    QTest::newRow("last below the low, high absent")
        << QList<double>{70000, -1, -1, -1, 85742, -1, -1} << 7.1
        << "last 70000 is more than 10% below the low 85742";
    QTest::newRow("no last") << with(0, 0) << 7.1 << "no last price (0)";
    QTest::newRow("negative last") << with(0, -87412) << 7.1 << "no last price (-87412)";
    QTest::newRow("a dollar") << QList<double>{1, -1, -1, -1, -1, -1, -1} << 7.1 << "";
    QTest::newRow("under a dollar")
        << QList<double>{0.99, -1, -1, -1, -1, -1, -1} << 7.1 << "last 0.99 would show as $0";
    QTest::newRow("open under a dollar") << with(6, 0.2) << 7.1 << "open 0.2 would show as $0";
    QTest::newRow("a billion") << with(5, 1e9) << 7.1 << "";
    QTest::newRow("over a billion")
        << with(5, 1e9 + 1) << 7.1 << "volume 1000000001 is more than 1000000000, no real value";
    QTest::newRow("crossed") << with(1, 87417) << 7.1 << "bid 87417 is above ask 87416";
    QTest::newRow("high below low") << with(3, 85000) << 7.1 << "high 85000 is below low 85742";
    QTest::newRow("0 yuan") << QList<double>{1.5, -1, -1, -1, -1, -1, -1} << 0.5
                            << "last 1.5 would show as 0 yuan at 0.5 CNY to the dollar";
    QTest::newRow("a yuan") << QList<double>{2, -1, -1, -1, -1, -1, -1} << 0.5 << "";
}

void TestQuoteCheck::refusal()
{
    QFETCH(QList<double>, quote);
    QFETCH(double, rate);
    QFETCH(QString, refusal);

    auto value = [&quote](qsizetype index) {
        return quote[index] < 0 && index > 0 ? std::nullopt : std::optional<double>(quote[index]);
    };
    LiveQuote q;
    q.last = quote[0];
    q.bid = value(1);
    q.ask = value(2);
    q.high = value(3);
    q.low = value(4);
    q.volume = value(5);
    q.open = value(6);
    QString why = QuoteCheck::refusal(q);
    if (why.isEmpty() && rate > 0) {
        why = QuoteCheck::refusalInYuan(q, rate);
    }
    QCOMPARE(why, refusal);
}

void TestQuoteCheck::served_data()
{
    // Bitstamp's reply with these members changed (null: left out).
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<double>("rate"); // 0: the fetched 7.0412
    // Empty: served, with the prices named in `absent` served as absent;
    // else the reason the quote is refused, as the log gives it.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("absent");

    const QStringList none;
    QTest::newRow("as recorded") << QJsonObject() << 0.0 << "" << none;
    QTest::newRow("zero bid") << QJsonObject{{"bid", "0"}} << 0.0 << "" << QStringList{"bid"};
    QTest::newRow("negative ask") << QJsonObject{{"ask", "-87416"}} << 0.0 << ""
                                  << QStringList{"ask"};
    QTest::newRow("zero high and low")
        << QJsonObject{{"high", "0.0"}, {"low", 0}} << 0.0 << "" << QStringList{"high", "low"};
    QTest::newRow("no bid") << QJsonObject{{"bid", QJsonValue()}} << 0.0 << ""
                            << QStringList{"bid"};
    QTest::newRow("zero volume") << QJsonObject{{"volume", "0"}} << 0.0 << ""
                                 << QStringList{"volume"};
    QTest::newRow("last 9% above the high") << QJsonObject{{"last", "96000"}} << 0.0 << "" << none;

    QTest::newRow("zero last") << QJsonObject{{"last", "0"}} << 0.0 << "no last price (0)" << none;
    QTest::newRow("negative last")
        << QJsonObject{{"last", "-1"}} << 0.0 << "no last price (-1)" << none;
    QTest::newRow("no last") << QJsonObject{{"last", QJsonValue()}} << 0.0
                             << "no \"last\" in the reply" << none;
    QTest::newRow("last not a number")
        << QJsonObject{{"last", "n/a"}} << 0.0 << "\"last\" is not a price" << none;
    QTest::newRow("tiny last, $0 on screen")
        << QJsonObject{{"last", "0.000001"}} << 0.0 << "last 1e-06 would show as $0" << none;
    QTest::newRow("tiny bid") << QJsonObject{{"bid", "0.5"}} << 0.0 << "bid 0.5 would show as $0"
                              << none;
    QTest::newRow("huge last") << QJsonObject{{"last", "1e15"}} << 0.0
                               << "last 1e+15 is more than 1000000000, no real value" << none;
    QTest::newRow("huge volume") << QJsonObject{{"volume", 1e15}} << 0.0
                                 << "volume 1e+15 is more than 1000000000, no real value" << none;
    QTest::newRow("bid above ask")
        << QJsonObject{{"bid", "87420"}} << 0.0 << "bid 87420 is above ask 87416" << none;
    QTest::newRow("high below low")
        << QJsonObject{{"high", "85000"}} << 0.0 << "high 85000 is below low 85742" << none;
    QTest::newRow("last 11% above the high")
        << QJsonObject{{"last", "97960"}} << 0.0
        << "last 97960 is more than 10% above the high 88250" << none;
    QTest::newRow("last 11% below the low")
        << QJsonObject{{"last", "76300"}} << 0.0
        << "last 76300 is more than 10% below the low 85742" << none;
    QTest::newRow("0 yuan at a rate below 1")
        << QJsonObject{{"low", "1.5"}} << 0.5
        << "low 1.5 would show as 0 yuan at 0.5 CNY to the dollar" << none;
}

void TestQuoteCheck::served()
{
    QFETCH(QJsonObject, changes);
    QFETCH(double, rate);
    QFETCH(QString, refused);
    QFETCH(QStringList, absent);

    if (rate > 0) {
        m_feed = makeFeed(rate);
    }
    poll();
    const QJsonObject good = TickerFixtures::tickerOf(document(), "bitstamp");
    QVERIFY(!good.isEmpty());

    QJsonObject reply =
        QJsonDocument::fromJson(StandInExchanges::recorded("bitstamp-ticker.json")).object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull()) {
            reply.remove(it.key());
        } else {
            reply.insert(it.key(), it.value());
        }
    }
    m_exchanges->setBody("/api/v2/ticker/btcusd/", QJsonDocument(reply).toJson());
    m_now = kStart.addSecs(10);
    const QString line = poll();
    const QJsonObject served = TickerFixtures::tickerOf(document(), "bitstamp");

    if (!refused.isEmpty()) {
        // Like a failed poll: the last good values, with their age.
        QVERIFY2(line.contains("bitstamp failed (" + refused + ")"), qPrintable(line));
        QCOMPARE(served.value("last"), good.value("last"));
        QCOMPARE(served.value("bid"), good.value("bid"));
        QCOMPARE(served.value("age").toInt(), 10);
        QCOMPARE(document().value("sources").toObject().value("failing").toInt(), 1);
        return;
    }
    QVERIFY2(line.contains("bitstamp ok"), qPrintable(line));
    QCOMPARE(served.value("age").toInt(-1), 0);
    for (const QString member : {"last", "bid", "ask", "high", "low"}) {
        const QJsonObject price = served.value(member).toObject();
        QVERIFY2(price.contains("usd") && price.contains("cny"), qPrintable(member));
        if (absent.contains(member)) {
            QVERIFY2(price.value("usd").isNull() && price.value("cny").isNull(),
                     qPrintable(member));
            continue;
        }
        QString notJson;
        const std::optional<ReplyJson> sent =
            ReplyJson::parse(QJsonDocument(reply).toJson(), &notJson);
        QVERIFY2(sent, qPrintable(notJson));
        const double usd = LiveSource::number(sent->value(member.toStdString())).value_or(-1);
        QCOMPARE(price.value("usd").toDouble(), usd);
        QCOMPARE(price.value("cny").toDouble(), cents(usd * 7.0412));
    }
    QCOMPARE(served.value("volume").isNull(), absent.contains("volume"));
    // What the tray reads of an absent price: no value, in either currency.
    const auto snapshot = TickerClient::decodeTickerDocument(m_feed->current().json);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->records.value("bitstamp").bidPrice().usd().isAbsent(),
             absent.contains("bid"));
}

QTEST_GUILESS_MAIN(TestQuoteCheck)
#include "TestQuoteCheck.moc"
