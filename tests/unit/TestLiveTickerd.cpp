#include "market/TickerClient.h"
#include "support/ConcurrentGets.h"
#include "support/LoopbackHttpServer.h"
#include "support/StandInExchanges.h"
#include "support/TickerFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

constexpr double kRate = 7.0412;

double cents(double value)
{
    return std::round(value * 100) / 100;
}

// tarvex-tickerd --live against the stand-in exchanges.
class Tickerd
{
public:
    bool start(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        if (!environment.isEmpty()) {
            m_process.setProcessEnvironment(environment);
        }
        m_process.start(TARVEX_TICKERD_PATH, QStringList{"--live", "--port", "0"} + arguments);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000)) {
            return false;
        }
        const QString banner = QString::fromUtf8(m_process.readLine());
        const auto match =
            QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+)/").match(banner);
        m_port = quint16(match.captured(1).toUInt());
        return match.hasMatch();
    }

    ~Tickerd()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QString("http://127.0.0.1:%1/").arg(m_port); }

    QJsonObject document()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(baseUrl() + "get_user_tickers")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        const QJsonObject document = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return document;
    }

    // The document once `condition` holds of it, else the last one read.
    QJsonObject documentWhen(const std::function<bool(const QJsonObject &)> &condition,
                             int timeoutMs = 6000)
    {
        QJsonObject last;
        // The caller checks the document it gets.
        [[maybe_unused]] const bool held = QTest::qWaitFor(
            [&] {
                last = document();
                return condition(last);
            },
            timeoutMs);
        return last;
    }

    // The log so far.
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

auto hasMarkets(int count)
{
    return [count](const QJsonObject &document) {
        return TickerFixtures::keysOf(document).size() == count;
    };
}

double usdOf(const QJsonObject &ticker, const QString &member)
{
    return ticker.value(member).toObject().value("usd").toDouble();
}

} // namespace

class TestLiveTickerd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void liveMarkets();
    void failingSource_data();
    void failingSource();
    void manyClientsNoUpstreamCalls();
    void cliTable();
    void addedMarketsInTheCli();
    void httpsProxy();
    void options_data();
    void options();

private:
    std::unique_ptr<StandInExchanges> m_exchanges;
};

void TestLiveTickerd::init()
{
    // Every test starts from the defaults; one of them writes its own settings.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tarvex/settings.json");
    m_exchanges = std::make_unique<StandInExchanges>();
    QVERIFY(m_exchanges->listen());
}

void TestLiveTickerd::liveMarkets()
{
    Tickerd tickerd;
    QVERIFY(tickerd.start(m_exchanges->sourceArguments() + QStringList{"--poll-interval", "1"}));
    const QJsonObject document = tickerd.documentWhen(hasMarkets(12));
    QCOMPARE(TickerFixtures::keysOf(document),
             QStringList({"bitstamp", "bter", "okcoin", "okcoin_ltc", "bter_ltc", "huobi", "kraken",
                          "kraken_ltc", "coinbase", "coinbase_ltc", "binance", "binance_ltc"}));

    // last, bid, ask, high, low in dollars, then volume, as each source sent them.
    const QMap<QString, QList<double>> expected{
        {"bitstamp", {87412, 87405, 87416, 88250, 85742, 1284.61253914}},
        {"okcoin", {87398.1, 87398.1, 87398.2, 88271.9, 85712, 7041.3389}},
        {"okcoin_ltc", {78.41, 78.41, 78.42, 79.3, 76.52, 240112.871}},
        {"huobi", {87391.05, 87391.04, 87391.05, 88260.45, 85700, 3312.0472018354}},
        {"bter", {87402.3, 87402.3, 87402.4, 88255.1, 85731.2, 4821.332918}},
        {"bter_ltc", {78.43, 78.42, 78.44, 79.31, 76.5, 98822.1123}},
        {"kraken", {30303.2, 30300, 30300.1, 31631, 29868.3, 4412.73601799}},
        {"coinbase_ltc", {82.61, 82.6, 82.62, 83.45, 80.02, 101872.33118}},
        {"binance", {87405.12, 87405.11, 87405.12, 88262, 85720.01, 8913.3}},
    };
    const auto snapshot = TickerClient::decodeTickerDocument(QJsonDocument(document).toJson());
    QVERIFY(snapshot);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const MarketQuote market = snapshot->records.value(it.key());
        const QList<Price> prices{market.lastPrice(), market.bidPrice(), market.askPrice(),
                                  market.highPrice(), market.lowPrice()};
        for (qsizetype i = 0; i < prices.size(); ++i) {
            QCOMPARE(prices[i].usd().doubleValue(), it.value()[i]);
            QCOMPARE(prices[i].cny().doubleValue(), cents(it.value()[i] * kRate));
        }
        QCOMPARE(market.volume().doubleValue(), it.value()[5]);
    }

    // A price change upstream is in the document within one poll, the old one beside it.
    m_exchanges->setBody("/market/detail/merged?symbol=btcusdt",
                         R"({"status":"ok","tick":{"open":86188.12,"close":88001.5,"low":85700,
                             "high":88260.45,"amount":3400.5,"bid":[88001.4,1],"ask":[88001.6,1]}})");
    QElapsedTimer clock;
    clock.start();
    const QJsonObject changed = tickerd.documentWhen([](const QJsonObject &d) {
        return usdOf(TickerFixtures::tickerOf(d, "huobi"), "last") == 88001.5;
    });
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(usdOf(TickerFixtures::tickerOf(changed, "huobi"), "last"), 88001.5);
    QCOMPARE(usdOf(TickerFixtures::tickerOf(changed, "huobi"), "prev_last"), 87391.05);
    QCOMPARE(TickerFixtures::tickerOf(changed, "huobi").value("prev_volume").toDouble(),
             3312.0472018354);
}

void TestLiveTickerd::failingSource_data()
{
    QTest::addColumn<QByteArray>("response"); // empty: the source hangs
    QTest::addColumn<QString>("logged");

    QTest::newRow("HTTP 500") << LoopbackHttpServer::response(500, "") << "gate failed (HTTP 500)";
    QTest::newRow("error object in a 200")
        << LoopbackHttpServer::response(200, StandInExchanges::recorded("gate-error.json"))
        << "gate failed (error INVALID_CURRENCY_PAIR";
    QTest::newRow("hang") << QByteArray() << "gate failed (The request timed out";
}

void TestLiveTickerd::failingSource()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, logged);

    Tickerd tickerd;
    QVERIFY(tickerd.start(m_exchanges->sourceArguments() +
                          QStringList{"--poll-interval", "1", "--stale-after", "3"}));
    tickerd.documentWhen(hasMarkets(12));
    if (response.isEmpty()) {
        m_exchanges->hang("gate");
    } else {
        m_exchanges->fail("gate", response);
    }

    // Kept with their age while younger than --stale-after; the others stay fresh.
    QJsonObject document = tickerd.documentWhen([](const QJsonObject &d) {
        return TickerFixtures::tickerOf(d, "bter").value("age").toInt() >= 2;
    });
    QCOMPARE(TickerFixtures::keysOf(document).size(), 12);
    QVERIFY(TickerFixtures::tickerOf(document, "bter_ltc").value("age").toInt() >= 2);
    QVERIFY(TickerFixtures::tickerOf(document, "okcoin").value("age").toInt(-1) <= 1);
    QVERIFY2(tickerd.log().contains(logged), qPrintable(tickerd.log()));

    // Then gone, and only they.
    document = tickerd.documentWhen(hasMarkets(10));
    QCOMPARE(TickerFixtures::keysOf(document),
             QStringList({"bitstamp", "okcoin", "okcoin_ltc", "huobi", "kraken", "kraken_ltc",
                          "coinbase", "coinbase_ltc", "binance", "binance_ltc"}));
    QVERIFY(TickerFixtures::tickerOf(document, "bitstamp").value("age").toInt(-1) <= 1);

    // Back when it answers.
    m_exchanges->recover("gate");
    document = tickerd.documentWhen(hasMarkets(12));
    QCOMPARE(TickerFixtures::keysOf(document).size(), 12);
    QCOMPARE(TickerFixtures::tickerOf(document, "bter").value("age").toInt(-1), 0);
}

void TestLiveTickerd::manyClientsNoUpstreamCalls()
{
    Tickerd tickerd;
    QVERIFY(tickerd.start(m_exchanges->sourceArguments() + QStringList{"--poll-interval", "60"}));
    tickerd.documentWhen(hasMarkets(12));
    QTest::qWait(200);
    const int upstream = m_exchanges->requests();
    // One poll: twelve markets in twelve requests (Kraken and Binance one each
    // for both pairs, Coinbase four) and the rate.
    QCOMPARE(upstream, 13);

    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(tickerd.port(), "/get_user_tickers", 200);
    for (const ConcurrentGets::Answer &answer : answers) {
        QCOMPARE(answer.status, 200);
        QCOMPARE(TickerFixtures::keysOf(QJsonDocument::fromJson(answer.body).object()).size(), 12);
    }
    QCOMPARE(m_exchanges->requests(), upstream);
    // One log line for the one poll cycle, however many clients.
    QCOMPARE(tickerd.log().count(" poll: "), 1);
}

void TestLiveTickerd::cliTable()
{
    Tickerd tickerd;
    QVERIFY(tickerd.start(m_exchanges->sourceArguments()));
    tickerd.documentWhen(hasMarkets(12));

    QProcess cli;
    cli.start(TARVEX_CLI_PATH, {"table", "--json", "--base-url", tickerd.baseUrl()});
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitCode(), 0);
    const QJsonObject table = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    const QJsonArray rows = table.value("rows").toArray();
    // Yuan prices say which rate and day they are made with (stale or not by
    // the wall clock, which the stand-in's day does not follow).
    QVERIFY(table.value("rate").toObject().value("text").toString().startsWith(
        "汇率 7.04 · 2026-12-17"));
    QVERIFY(table.value("missing").toArray().contains("mtgox"));
    QMap<QString, QString> lastByName;
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toArray();
        const QJsonObject last = cells[1].toObject();
        lastByName.insert(cells[0].toObject().value("text").toString(),
                          last.value("absent").toBool() ? "absent" : last.value("text").toString());
    }
    // The table's default currency is the yuan.
    QCOMPARE(lastByName.value("BitStamp"), QString::number(qint64(cents(87412 * kRate))));
    QCOMPARE(lastByName.value("OkCoin LTC"), QString::number(qint64(cents(78.41 * kRate))));
    QCOMPARE(lastByName.value("火币"), QString::number(qint64(cents(87391.05 * kRate))));
    QCOMPARE(lastByName.value("比特儿 LTC"), QString::number(qint64(cents(78.43 * kRate))));
    // A market whose exchange is gone has no record: a row without numbers.
    QCOMPARE(lastByName.value("MtGox"), "absent");
}

// The added markets picked in a settings file of the stored form (lists of
// keys, the status market's key), beside a key this build does not know,
// through the headless command: the table, the status text, --market.
void TestLiveTickerd::addedMarketsInTheCli()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tarvex";
    QVERIFY(QDir().mkpath(config));
    QFile settings(config + "/settings.json");
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray stored = R"({"KTVXDefaultAgents": {"btc": ["kraken", "bitfinex", "coinbase"],
                                  "ltc": ["binance_ltc"]},
                                  "KTVXDefaultCurrency": "USD",
                                  "KTVXDefaultStatusItemAgent": "coinbase_ltc",
                                  "KTVXStatusItemExtraAgents": ["kraken", "bitfinex"]})";
    settings.write(stored);
    settings.close();

    Tickerd tickerd;
    QVERIFY(tickerd.start(m_exchanges->sourceArguments()));
    tickerd.documentWhen(hasMarkets(12));
    const auto run = [&tickerd](const QStringList &arguments) {
        QProcess cli;
        cli.start(TARVEX_CLI_PATH, arguments + QStringList{"--base-url", tickerd.baseUrl()});
        cli.waitForFinished(10000);
        return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    };

    QStringList names;
    QStringList lasts;
    for (const QJsonValue &row : run({"table", "--json"}).value("rows").toArray()) {
        names << row.toArray()[0].toObject().value("text").toString();
        const QJsonObject last = row.toArray()[1].toObject();
        lasts << (last.value("absent").toBool() ? "absent" : last.value("text").toString());
    }
    // The unknown key keeps its row without a name, as it always did.
    QCOMPARE(names, QStringList({"市场($)", "Kraken", "", "Coinbase", "Binance LTC"}));
    QCOMPARE(lasts.mid(1), QStringList({"30303", "absent", "6813", "82"}));

    const QJsonObject status = run({"status", "--json"});
    QCOMPARE(status.value("market").toString(), "coinbase_ltc");
    QCOMPARE(status.value("text").toString(), "$82");
    const QJsonObject binance =
        run({"status", "--json", "--market", "binance", "--currency", "CNY"});
    QCOMPARE(binance.value("text").toString(),
             QString("￥%1").arg(qint64(cents(87405.12 * kRate))));

    // Reading changed nothing on disk.
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), stored);
}

void TestLiveTickerd::httpsProxy()
{
    LoopbackHttpServer proxy;
    QVERIFY(proxy.listen());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HTTPS_PROXY", proxy.baseUrl().toString());
    environment.remove("https_proxy");
    environment.remove("no_proxy");
    environment.remove("NO_PROXY");
    Tickerd tickerd;
    // The exchanges' own https hosts, reached through the proxy.
    QVERIFY(tickerd.start({"--usd-cny", "7"}, environment));
    QVERIFY(QTest::qWaitFor([&] { return proxy.requests().size() >= 7; }, 10000));
    QStringList connects;
    for (const QByteArray &head : proxy.requests()) {
        connects.append(QString::fromLatin1(head.left(head.indexOf(' ', 8))));
    }
    connects.sort();
    connects.removeDuplicates();
    QCOMPARE(connects,
             QStringList({"CONNECT api.exchange.coinbase.com:443", "CONNECT api.gateio.ws:443",
                          "CONNECT api.huobi.pro:443", "CONNECT api.kraken.com:443",
                          "CONNECT data-api.binance.vision:443", "CONNECT www.bitstamp.net:443",
                          "CONNECT www.okx.com:443"}));
}

void TestLiveTickerd::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");

    QTest::newRow("help") << QStringList{"--help"} << "USDT pairs are priced as US dollars";
    QTest::newRow("live only") << QStringList{"--poll-interval", "5"}
                               << "--poll-interval needs --live";
    QTest::newRow("zero interval")
        << QStringList{"--live", "--poll-interval", "0"} << "Not a poll interval";
    QTest::newRow("stale before the next poll")
        << QStringList{"--live", "--poll-interval", "30", "--stale-after", "10"}
        << "Not a time to keep values";
    QTest::newRow("unknown source")
        << QStringList{"--live", "--source", "bitfinex=http://x/"}
        << "NAME one of bitstamp, okx, htx, gate, kraken, coinbase, binance, rates";
    QTest::newRow("an added source")
        << QStringList{"--live", "--source", "binance=http://127.0.0.1:1/x"}
        << "scheme, host and port only";
    QTest::newRow("source with a path")
        << QStringList{"--live", "--source", "okx=http://127.0.0.1:1/api/"}
        << "scheme, host and port only";
    QTest::newRow("source with credentials")
        << QStringList{"--live", "--source", "okx=http://me:secret@127.0.0.1:1/"}
        << "scheme, host and port only";
    QTest::newRow("not http") << QStringList{"--live", "--source", "rates=file:///etc/passwd"}
                              << "scheme, host and port only";
    // Each part of a source's address alone.
    QTest::newRow("source of another scheme")
        << QStringList{"--live", "--source", "okx=ftp://127.0.0.1:1/"}
        << "scheme, host and port only";
    QTest::newRow("source without a host")
        << QStringList{"--live", "--source", "okx=http:///"} << "scheme, host and port only";
    QTest::newRow("source with a port but no host")
        << QStringList{"--live", "--source", "okx=http://:8080/"} << "scheme, host and port only";
    QTest::newRow("source with a port past 65535")
        << QStringList{"--live", "--source", "okx=http://127.0.0.1:65536/"}
        << "scheme, host and port only";
    QTest::newRow("source with a query")
        << QStringList{"--live", "--source", "okx=http://127.0.0.1:1/?instId=BTC-USDT"}
        << "scheme, host and port only";
    QTest::newRow("source with a fragment")
        << QStringList{"--live", "--source", "okx=http://127.0.0.1:1/#x"}
        << "scheme, host and port only";
    QTest::newRow("source without an address")
        << QStringList{"--live", "--source", "okx"} << "NAME one of";
    QTest::newRow("seed") << QStringList{"--live", "--seed", "1"} << "for the simulation";
}

void TestLiveTickerd::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH, arguments);
    QVERIFY(tickerd.waitForFinished(10000));
    const QString output =
        QString::fromUtf8(tickerd.readAllStandardOutput() + tickerd.readAllStandardError());
    QVERIFY2(output.contains(text), qPrintable(output));
    QCOMPARE(tickerd.exitCode(), arguments == QStringList{"--help"} ? 0 : 2);
}

QTEST_GUILESS_MAIN(TestLiveTickerd)
#include "TestLiveTickerd.moc"
