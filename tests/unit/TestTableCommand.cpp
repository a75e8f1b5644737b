#include "TableCommand.h"
#include "TerminalOutput.h"
#include "alerts/AlertRuleStore.h"
#include "market/TickerClient.h"
#include "presentation/MarketTableModel.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readAll(FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

// A market of a document with all five prices at `last` (yuan `cny`, which
// may be "null"), now and at the previous reading, and a volume of 100.
QByteArray entry(const QByteArray &key, const QByteArray &last, const QByteArray &cny)
{
    const QByteArray price = R"({"usd":)" + last + R"(,"cny":)" + cny + "}";
    QByteArray text = R"({"exchange_alias":")" + key + R"(","volume":100,"prev_volume":100)";
    for (const char *member : {"last", "bid", "ask", "high", "low"}) {
        text += ",\"" + QByteArray(member) + "\":" + price + ",\"prev_" + member + "\":" + price;
    }
    return text + '}';
}

QByteArray document(const QByteArrayList &entries, const QByteArray &members = {},
                    const QByteArray &time = R"("2026-12-18 09:30:00")")
{
    return R"({"time":)" + time + R"(,"tickers":[)" + entries.join(',') + ']' + members + '}';
}

// A terminal for the command's output: what it writes to `out` is read back
// from the other side, as the terminal would get it.
class Pty
{
public:
    Pty()
    {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&m_master, &m_slave, nullptr, &raw, nullptr) == 0) {
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
            out = ::fdopen(m_slave, "w");
        }
    }
    ~Pty()
    {
        if (out) {
            std::fclose(out);
        } else if (m_slave >= 0) {
            ::close(m_slave);
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QByteArray written()
    {
        std::fflush(out);
        QByteArray bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, qsizetype(n));
        }
        return bytes;
    }

    FILE *out = nullptr;

private:
    int m_master = -1;
    int m_slave = -1;
};

// Escape sequences other than colours (SGR): the ones that move the cursor
// or clear the screen.
QStringList nonColorEscapes(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.remove(QRegularExpression("\x1b\\[[0-9;]*m"));
    QStringList found;
    for (qsizetype at = text.indexOf(u'\x1b'); at >= 0; at = text.indexOf(u'\x1b', at + 1)) {
        found << text.mid(at + 1, 3);
    }
    return found;
}

} // namespace

class TestTableCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void json_data();
    void json();
    void textIsAligned();
    void documents_data();
    void documents();
    void displayWidth_data();
    void displayWidth();
    void runOnce();
    void runOnceFailed();
    void followsDecimals();
    void runOnceChecksAlerts();
    void badOption();
    void watchKeepsLastTableAndShowsError();
    void oneShotOnATerminalClearsNothing();
    void framesOnATerminalReplaceEachOther();
    void hostileTimeIsMadeVisible_data();
    void hostileTimeIsMadeVisible();
    void languageFollowsLocale_data();
    void languageFollowsLocale();

private:
    LoopbackHttpServer m_server;
    TickerSnapshot m_snapshot;
    // What main() builds; its store is the one the tests arrange and read.
    std::unique_ptr<CommandContext> m_context;
};

void TestTableCommand::initTestCase()
{
    // Alerts fire here: keep them off the developer's desktop (they go to the log).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-test-bus");
    QVERIFY(m_server.listen());
    // The command reads the ticker server's address from it.
    qputenv("TARVEX_BASE_URL", m_server.baseUrl().toString().toUtf8());
    const auto snapshot = TickerClient::decodeTickerDocument(fixture());
    QVERIFY(snapshot);
    m_snapshot = *snapshot;
}

void TestTableCommand::init()
{
    m_context = std::make_unique<CommandContext>(SettingsStore::standardFilePath());
    SettingsStore &store = m_context->settings();
    for (const QString &key :
         {SettingsKeys::DefaultCurrency, SettingsKeys::Markets, SettingsKeys::UserInterval,
          SettingsKeys::Notifier, SettingsKeys::PriceDecimals}) {
        store.removeValue(key);
    }
    store.synchronize();
}

void TestTableCommand::json_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::newRow("header") << "CNY" << 0 << 0 << "市场(￥)"
                            << "#FFFFFF";
    QTest::newRow("header in dollars") << "USD" << 0 << 0 << "市场($)"
                                       << "#FFFFFF";
    QTest::newRow("title") << "CNY" << 0 << 6 << "成交"
                           << "#FFFFFF";
    // A market the document does not carry, and a value it lacks: no
    // number, never 0 (null text, said so), greyed.
    QTest::newRow("missing market") << "CNY" << 1 << 1 << QString() << "#95A5A6";
    QTest::newRow("missing market's name") << "CNY" << 1 << 0 << "MtGox"
                                           << "#95A5A6";
    QTest::newRow("missing value") << "USD" << 2 << 2 << QString() << "#95A5A6";
    QTest::newRow("value beside it") << "USD" << 2 << 3 << "813"
                                     << "#2ECC71";
    QTest::newRow("name") << "CNY" << 10 << 0 << "OkCoin LTC"
                          << "#FFFFFF";
    QTest::newRow("yuan rise") << "CNY" << 10 << 1 << "149"
                               << "#2ECC71";
    QTest::newRow("dollar rise") << "USD" << 10 << 1 << "24"
                                 << "#2ECC71";
    QTest::newRow("volume") << "USD" << 10 << 6 << "152340"
                            << "#2ECC71";
    QTest::newRow("later entry wins") << "CNY" << 8 << 1 << "4278"
                                      << "#2ECC71";
}

void TestTableCommand::json()
{
    QFETCH(QString, currency);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, color);
    MarketTableModel model(DefaultSettings::defaultAgents().value("btc").toStringList(),
                           DefaultSettings::defaultAgents().value("ltc").toStringList(),
                           *currencyFromCode(currency));
    model.setRecords(m_snapshot.records);
    const QJsonObject json = TableCommand::renderJson(model, m_snapshot.updateTime);
    QCOMPARE(json.value("updateTime").toString(), "最后更新于:2013-12-18 16:04:05");
    const QJsonArray rows = json.value("rows").toArray();
    QCOMPARE(rows.size(), 13);
    for (const QJsonValue &r : rows) {
        QCOMPARE(r.toArray().size(), 7);
    }
    const QJsonObject cell = rows.at(row).toArray().at(column).toObject();
    QCOMPARE(cell.value("color").toString(), color);
    if (text.isNull()) {
        QCOMPARE(cell.keys(), QStringList({"absent", "color", "text", "tooltip"}));
        QVERIFY(cell.value("text").isNull());
        QCOMPARE(cell.value("absent"), QJsonValue(true));
        QCOMPARE(cell.value("tooltip").toString(),
                 row == 1 ? "服务器没有发送这个市场的数据" : "服务器没有发送这个值");
        return;
    }
    QCOMPARE(cell.keys(), QStringList({"color", "text"}));
    QCOMPARE(cell.value("text").toString(), text);
    // The design's document: nothing beyond the update time and the rows but
    // the markets it lacks.
    QCOMPARE(json.keys(), QStringList({"missing", "rows", "updateTime"}));
    QCOMPARE(json.value("missing").toArray().first(), QJsonValue("mtgox"));
}

void TestTableCommand::textIsAligned()
{
    MarketTableModel model({"btcchina", "bitstamp"}, {"okcoin_ltc"}, DisplayCurrency::Cny);
    model.setRecords(m_snapshot.records);
    const QString plain = TableCommand::renderText(model, m_snapshot.updateTime, false);
    QStringList lines = plain.split('\n');
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.takeLast(), "最后更新于:2013-12-18 16:04:05");
    QCOMPARE(lines.size(), 4);
    const int width = TerminalOutput::displayWidth(lines.first());
    for (const QString &line : lines) {
        QCOMPARE(TerminalOutput::displayWidth(line), width);
    }
    QVERIFY(lines.at(1).startsWith("比特币中国  "));
    QVERIFY(lines.at(1).endsWith("  5000"));
    QVERIFY(!plain.contains('\x1b'));

    // Colours for rises and falls only; white is the terminal's own colour.
    qputenv("COLORTERM", "truecolor");
    const QString colored = TableCommand::renderText(model, m_snapshot.updateTime, true);
    QVERIFY(colored.contains("\x1b[38;2;46;204;113m"));
    QVERIFY(!colored.contains("\x1b[38;2;255;255;255m"));
    QVERIFY(colored.startsWith("市场(￥)"));
    qunsetenv("COLORTERM");
    const QString colored256 = TableCommand::renderText(model, m_snapshot.updateTime, true);
    QVERIFY(colored256.contains("\x1b[38;5;41m"));
    QCOMPARE(TerminalOutput::colorCode(QColor("#E74C3C"), false), "38;5;167");
    QCOMPARE(TerminalOutput::colorCode(QColor("#16A085"), true), "38;2;22;160;133");
}

void TestTableCommand::documents_data()
{
    // A document, the currency, and what the command prints for BitStamp,
    // OkCoin and OkCoin LTC (each line's blanks made single); the members of
    // its JSON, the reason's code there, and how many cells it marks stale.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("staleCells");

    const QString yuanHeader = "市场(￥) 最新 买一 卖一 最高 最低 成交";
    const QString dollarHeader = "市场($) 最新 买一 卖一 最高 最低 成交";
    const QString time = "最后更新于:2026-12-18 09:30:00";
    const QString none = "— — — — — —";
    const QByteArrayList all{entry("bitstamp", "87412.5", "615476.37"),
                             entry("okcoin", "87391", "615325"),
                             entry("okcoin_ltc", "78.41", "552.1")};
    const QByteArrayList dollarsOnly{entry("bitstamp", "87412.5", "null"),
                                     entry("okcoin", "87391", "null"),
                                     entry("okcoin_ltc", "78.41", "null")};
    const QByteArray rate =
        R"(,"rate":{"usd_cny":7.0412,"date":"2026-12-17","age":34200,"stale":false,"fixed":false})";
    const QByteArray staleRate =
        R"(,"rate":{"usd_cny":7.0412,"date":"2026-12-01","age":1416600,"stale":true,"fixed":false})";
    const QByteArray fixedRate =
        R"(,"rate":{"usd_cny":7.1,"date":null,"age":null,"stale":false,"fixed":true})";
    const auto sources = [](int total, int failing, int waiting) {
        return QByteArray(R"(,"sources":{"total":)") + QByteArray::number(total) +
               ",\"failing\":" + QByteArray::number(failing) +
               ",\"waiting\":" + QByteArray::number(waiting) + '}';
    };
    const QStringList pricedInYuan{yuanHeader, "BitStamp 615476 615476 615476 615476 615476 100",
                                   "OkCoin 615325 615325 615325 615325 615325 100",
                                   "OkCoin LTC 552 552 552 552 552 100", time};
    const QStringList pricedInDollars{dollarHeader, "BitStamp 87412 87412 87412 87412 87412 100",
                                      "OkCoin 87391 87391 87391 87391 87391 100",
                                      "OkCoin LTC 78 78 78 78 78 100", time};
    const QStringList noneShown{yuanHeader, "BitStamp " + none, "OkCoin " + none,
                                "OkCoin LTC " + none, time};
    const QStringList headerOnly{yuanHeader, time};
    const QStringList plain{"rows", "updateTime"};

    QTest::newRow("the design's document, all there")
        << document(all) << "CNY" << pricedInYuan << plain << "" << 0;
    QTest::newRow("the design's document, a market missing")
        << document({all[0], all[2]}) << "CNY"
        << QStringList{yuanHeader, pricedInYuan[1], "OkCoin " + none, pricedInYuan[3], time}
        << QStringList{"missing", "rows", "updateTime"} << "" << 0;
    QTest::newRow("the design's document, a value missing")
        << document({entry("bitstamp", "812.99", "4951.1")
                         .replace(R"("bid":{"usd":812.99,)", R"("bid":{"usd":null,)"),
                     all[1], all[2]})
        << "USD"
        << QStringList{dollarHeader, "BitStamp 812 — 812 812 812 100", pricedInDollars[2],
                       pricedInDollars[3], time}
        << plain << "" << 0;
    QTest::newRow("the design's empty document")
        << document({}) << "CNY" << (QStringList(headerOnly) << "服务器没有发送所选市场的数据")
        << QStringList{"reason", "rows", "updateTime"} << "no-markets" << 0;
    QTest::newRow("live, in yuan: the rate and its day")
        << document(all, rate + sources(7, 0, 0)) << "CNY"
        << (QStringList(pricedInYuan) << "汇率 7.04 · 2026-12-17")
        << QStringList{"rate", "rows", "updateTime"} << "" << 0;
    QTest::newRow("live, in dollars: no rate")
        << document(all, rate + sources(7, 0, 0)) << "USD" << pricedInDollars << plain << "" << 0;
    QTest::newRow("live, a stale rate: yuan prices stale")
        << document(all, staleRate) << "CNY"
        << (QStringList(pricedInYuan) << "汇率 7.04 · 2026-12-01(已过期)")
        << QStringList{"rate", "rows", "updateTime"} << "" << 15;
    QTest::newRow("live, a stale rate: dollars are not")
        << document(all, staleRate) << "USD" << pricedInDollars << plain << "" << 0;
    QTest::newRow("live, a fixed rate")
        << document(all, fixedRate) << "CNY" << (QStringList(pricedInYuan) << "汇率 7.10(固定)")
        << QStringList{"rate", "rows", "updateTime"} << "" << 0;
    QTest::newRow("live, no rate yet, in yuan")
        << document(dollarsOnly, ",\"rate\":null" + sources(7, 0, 0)) << "CNY"
        << QStringList{yuanHeader,
                       "BitStamp — — — — — 100",
                       "OkCoin — — — — — 100",
                       "OkCoin LTC — — — — — 100",
                       time,
                       "尚无美元兑人民币汇率,人民币价格暂缺"}
        << QStringList{"reason", "rows", "updateTime"} << "no-rate" << 0;
    QTest::newRow("live, no rate yet, in dollars")
        << document(dollarsOnly, ",\"rate\":null" + sources(7, 0, 0)) << "USD" << pricedInDollars
        << plain << "" << 0;
    QTest::newRow("live, no answer yet")
        << document({}, ",\"rate\":null" + sources(7, 0, 7), "null") << "CNY"
        << QStringList{yuanHeader, "最后更新于:暂无", "服务器在等待交易所的首次回应(7 个中 7 个)"}
        << QStringList{"reason", "rows", "updateTime"} << "no-markets" << 0;
    QTest::newRow("live, every exchange fails")
        << document({}, rate + sources(7, 7, 0)) << "CNY"
        << (QStringList(headerOnly) << "服务器连不上任何交易所(7 个全部失败)")
        << QStringList{"reason", "rows", "updateTime"} << "no-markets" << 0;
    QTest::newRow("live, markets no exchange serves, some failing")
        << document({entry("kraken", "87400", "615400")}, rate + sources(7, 2, 0)) << "CNY"
        << (QStringList(noneShown) << "没有交易所提供所选市场(7 个交易所中 2 个失败)")
        << QStringList{"missing", "reason", "rows", "updateTime"} << "no-markets" << 0;
    QTest::newRow("live, markets no exchange serves")
        << document({entry("kraken", "87400", "615400")}, rate + sources(7, 0, 0)) << "USD"
        << QStringList{dollarHeader,
                       "BitStamp " + none,
                       "OkCoin " + none,
                       "OkCoin LTC " + none,
                       time,
                       "没有交易所提供所选市场"}
        << QStringList{"missing", "reason", "rows", "updateTime"} << "no-markets" << 0;
}

void TestTableCommand::documents()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, currency);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, members);
    QFETCH(QString, reason);
    QFETCH(int, staleCells);

    const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body);
    QVERIFY(snapshot);
    const DisplayCurrency shown = *currencyFromCode(currency);
    MarketTableModel model({"bitstamp", "okcoin"}, {"okcoin_ltc"}, shown);
    model.setRecords(snapshot->records);
    model.setRate(snapshot->rate);
    const TableFooter footer = TableFooter::of({*snapshot,
                                                true,
                                                std::nullopt,
                                                "http://127.0.0.1:8642/",
                                                {"bitstamp", "okcoin", "okcoin_ltc"},
                                                shown});

    QStringList printed =
        TableCommand::renderText(model, snapshot->updateTime, false, footer).split(u'\n');
    QCOMPARE(printed.takeLast(), QString());
    for (QString &line : printed) {
        line = line.simplified();
    }
    QCOMPARE(printed, lines);

    const QJsonObject json = TableCommand::renderJson(model, snapshot->updateTime, footer);
    QCOMPARE(json.keys(), members);
    QCOMPARE(json.value("reason").toObject().value("code").toString(), reason);
    int stale = 0;
    int absent = 0;
    for (const QJsonValue &row : json.value("rows").toArray()) {
        for (const QJsonValue &cell : row.toArray()) {
            const QJsonObject object = cell.toObject();
            stale += object.value("stale").toBool() ? 1 : 0;
            if (object.value("absent").toBool()) {
                ++absent;
                QVERIFY(object.value("text").isNull());
                QVERIFY(!object.value("tooltip").toString().isEmpty());
            }
        }
    }
    QCOMPARE(stale, staleCells);
    QCOMPARE(absent, int(printed.join(u' ').count(u"—")));
    if (members.contains("rate")) {
        const QJsonObject rate = json.value("rate").toObject();
        QCOMPARE(rate.value("text").toString(), lines.last());
        QCOMPARE(rate.value("stale").toBool(), staleCells > 0);
    }
}

void TestTableCommand::displayWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("ascii") << "OkCoin LTC" << 10;
    QTest::newRow("chinese") << "比特儿 LTC" << 10;
    QTest::newRow("yen sign") << "市场(￥)" << 8;
    QTest::newRow("empty") << "" << 0;
}

void TestTableCommand::displayWidth()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(TerminalOutput::displayWidth(text), width);
    QCOMPARE(TerminalOutput::displayWidth(TerminalOutput::pad(text, 12, true)), qMax(12, width));
}

void TestTableCommand::runOnce()
{
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    m_context->settings().setValue(SettingsKeys::DefaultCurrency, "USD");
    FILE *out = std::tmpfile();
    QCOMPARE(TableCommand::run({"table", "--json"}, *m_context, out), 0);
    const QByteArray bytes = readAll(out);
    std::fclose(out);
    QVERIFY(bytes.endsWith("\n"));
    QCOMPARE(bytes.count('\n'), 1);
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(json.value("rows").toArray().size(), 13);
    QCOMPARE(json.value("rows").toArray().at(0).toArray().at(0).toObject().value("text"),
             "市场($)");

    // For this call only.
    FILE *yuanOut = std::tmpfile();
    QCOMPARE(TableCommand::run({"table", "--json", "--currency", "CNY"}, *m_context, yuanOut), 0);
    const QJsonObject yuan = QJsonDocument::fromJson(readAll(yuanOut)).object();
    std::fclose(yuanOut);
    QCOMPARE(yuan.value("rows").toArray().at(0).toArray().at(0).toObject().value("text"),
             "市场(￥)");
    QCOMPARE(m_context->settings().value(SettingsKeys::DefaultCurrency), QVariant("USD"));

    FILE *textOut = std::tmpfile();
    QCOMPARE(TableCommand::run({"table"}, *m_context, textOut), 0);
    const QString text = QString::fromUtf8(readAll(textOut));
    std::fclose(textOut);
    QCOMPARE(text.count('\n'), 14);
    QVERIFY(text.endsWith("最后更新于:2013-12-18 16:04:05\n"));
}

void TestTableCommand::followsDecimals()
{
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    m_context->settings().setValue(SettingsKeys::DefaultCurrency, "USD");
    m_context->settings().setValue(SettingsKeys::PriceDecimals, 2);
    FILE *out = std::tmpfile();
    QCOMPARE(TableCommand::run({"table", "--json"}, *m_context, out), 0);
    const QByteArray bytes = readAll(out);
    std::fclose(out);
    const QJsonArray rows = QJsonDocument::fromJson(bytes).object().value("rows").toArray();
    // OkCoin LTC, after the eight BTC markets and BTC-E LTC: prices with two
    // places, the volume whole.
    const QJsonArray ltc = rows.at(10).toArray();
    QCOMPARE(ltc.at(0).toObject().value("text"), "OkCoin LTC");
    QCOMPARE(ltc.at(1).toObject().value("text"), "24.61");
    QCOMPARE(ltc.at(6).toObject().value("text"), "152340");
    // The design's document has no opening prices: no 24h column.
    QCOMPARE(ltc.size(), 7);
}

void TestTableCommand::runOnceFailed()
{
    m_server.setResponder(LoopbackHttpServer::respond(500, "oops"));
    FILE *out = std::tmpfile();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^faild:"));
    QCOMPARE(TableCommand::run({"table", "--json"}, *m_context, out), 1);
    QCOMPARE(readAll(out), QByteArray());
    std::fclose(out);
}

void TestTableCommand::runOnceChecksAlerts()
{
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    AlertRuleStore rules(m_context->settings());
    rules.save("rule-a", "OkCoin LTC", "大于", "RMB", "100");
    rules.save("rule-b", "OkCoin LTC", "小于", "RMB", "100");
    FILE *out = std::tmpfile();
    // Without --alerts a read leaves the rules alone.
    QCOMPARE(TableCommand::run({"table", "--json"}, *m_context, out), 0);
    for (const AlertRule &rule : rules.rules()) {
        QVERIFY(!rule.invalid);
    }
    QCOMPARE(TableCommand::run({"table", "--json", "--alerts"}, *m_context, out), 0);
    std::fclose(out);
    const QList<AlertRule> after = rules.rules();
    QCOMPARE(after.size(), 2);
    for (const AlertRule &rule : after) {
        QCOMPARE(rule.invalid, rule.identifier == "rule-a");
    }
}

void TestTableCommand::badOption()
{
    FILE *out = std::tmpfile();
    QCOMPARE(TableCommand::run({"table", "--bogus"}, *m_context, out), 2);
    QCOMPARE(TableCommand::run({"table", "extra"}, *m_context, out), 2);
    std::fclose(out);
}

void TestTableCommand::watchKeepsLastTableAndShowsError()
{
    int requests = 0;
    m_server.setResponder([&requests](QTcpSocket *socket, const QByteArray &request) {
        ++requests;
        (requests == 1 ? LoopbackHttpServer::respond(200, fixture())
                       : LoopbackHttpServer::respond(500, "down"))(socket, request);
    });
    // Below the floor: the command refreshes every 5 seconds.
    m_context->settings().setValue(SettingsKeys::UserInterval, 1);
    m_context->settings().synchronize();
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_BASE_URL", m_server.baseUrl().toString());
    cli.setProcessEnvironment(env);
    cli.start(TARVEX_CLI_PATH, {"table", "--watch"});
    QVERIFY(cli.waitForStarted());
    // The first table at once, the failed refresh one 5-second interval later.
    QTRY_VERIFY_WITH_TIMEOUT(requests >= 2, 12000);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("faild:"), 5000);
    QCOMPARE(cli.state(), QProcess::Running);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(out.count("最后更新于:2013-12-18 16:04:05"), 1);
    QVERIFY(out.startsWith("市场(￥)"));
    cli.terminate();
    QVERIFY(cli.waitForFinished(5000));
}

void TestTableCommand::oneShotOnATerminalClearsNothing()
{
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    qunsetenv("NO_COLOR");
    Pty terminal;
    QVERIFY(terminal.out);
    QCOMPARE(TableCommand::run({"table"}, *m_context, terminal.out), 0);
    const QByteArray bytes = terminal.written();
    // A terminal: the table in colour, and nothing above it touched.
    QVERIFY(bytes.startsWith("市场(￥)"));
    QVERIFY(bytes.contains("\x1b[38;"));
    QVERIFY(bytes.endsWith("最后更新于:2013-12-18 16:04:05\n"));
    QCOMPARE(nonColorEscapes(bytes), QStringList());
}

// What --watch does with each table: on a terminal the next one takes the
// place of the last.
void TestTableCommand::framesOnATerminalReplaceEachOther()
{
    Pty terminal;
    QVERIFY(terminal.out);
    TerminalOutput output(terminal.out);
    QVERIFY(output.isTerminal());
    output.showFrame("first\n");
    output.showFrame("second\n");
    QCOMPARE(terminal.written(), QByteArray("\x1b[H\x1b[Jfirst\n\x1b[H\x1b[Jsecond\n"));
}

void TestTableCommand::hostileTimeIsMadeVisible_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("shown");

    QTest::newRow("clear screen, recolour") << "\x1b[2J\x1b[31mBTC 1"
                                            << "\\u001b[2J\\u001b[31mBTC 1";
    QTest::newRow("window title") << "\x1b]0;title\x07x"
                                  << "\\u001b]0;title\\u0007x";
    QTest::newRow("line rewritten") << "a\rb\nc\x08"
                                    << "a\\u000db\\u000ac\\u0008";
    QTest::newRow("DEL") << "a\x7f"
                         << "a\\u007f";
    QTest::newRow("C1 CSI and NEL") << QString::fromUtf16(u"\u009b2J\u0085") << "\\u009b2J\\u0085";
    QTest::newRow("plain") << "2013-12-18 16:04:05"
                           << "2013-12-18 16:04:05";
}

void TestTableCommand::hostileTimeIsMadeVisible()
{
    QFETCH(QString, time);
    QFETCH(QString, shown);

    QJsonObject document = QJsonDocument::fromJson(fixture()).object();
    document.insert("time", time);
    m_server.setResponder(LoopbackHttpServer::respond(200, QJsonDocument(document).toJson()));
    const auto controls = [](const QString &text) {
        return std::count_if(text.begin(), text.end(), [](QChar c) {
            return c != u'\n' && (c < u'\x20' || (c >= u'\x7f' && c <= u'\x9f'));
        });
    };

    FILE *textOut = std::tmpfile();
    QCOMPARE(TableCommand::run({"table"}, *m_context, textOut), 0);
    const QString text = QString::fromUtf8(readAll(textOut));
    std::fclose(textOut);
    QCOMPARE(controls(text), 0);
    QCOMPARE(text.count('\n'), 14);
    QVERIFY2(text.endsWith("最后更新于:" + shown + "\n"), qPrintable(text));

    // The JSON still reads back as the server's text.
    FILE *jsonOut = std::tmpfile();
    QCOMPARE(TableCommand::run({"table", "--json"}, *m_context, jsonOut), 0);
    const QByteArray json = readAll(jsonOut);
    std::fclose(jsonOut);
    QCOMPARE(controls(QString::fromUtf8(json)), 0);
    QCOMPARE(QJsonDocument::fromJson(json).object().value("updateTime").toString(),
             "最后更新于:" + time);
}

void TestTableCommand::languageFollowsLocale_data()
{
    // Variables of the environment, "NAME=value" each; the others are unset.
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<bool>("english");
    QTest::newRow("C") << QStringList{"LANG=C"} << false;
    QTest::newRow("POSIX") << QStringList{"LANG=POSIX"} << false;
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("zh_CN") << QStringList{"LANG=zh_CN.UTF-8"} << false;
    QTest::newRow("en_US") << QStringList{"LANG=en_US.UTF-8"} << true;
    QTest::newRow("en_GB") << QStringList{"LANG=en_GB.UTF-8"} << true;
    QTest::newRow("fr_FR") << QStringList{"LANG=fr_FR.UTF-8"} << false;
    QTest::newRow("fr_FR, then English")
        << QStringList{"LANG=fr_FR.UTF-8", "LANGUAGE=fr:en"} << true;
    QTest::newRow("LC_ALL=C over en_US") << QStringList{"LANG=en_US.UTF-8", "LC_ALL=C"} << false;
    QTest::newRow("C ignores LANGUAGE") << QStringList{"LANG=C", "LANGUAGE=en"} << false;
    QTest::newRow("messages in English")
        << QStringList{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << true;
}

void TestTableCommand::languageFollowsLocale()
{
    QFETCH(QStringList, locale);
    QFETCH(bool, english);
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const QString &variable : locale) {
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }
    env.insert("TARVEX_BASE_URL", m_server.baseUrl().toString());
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(TARVEX_CLI_PATH, {"table"});
    // The server answers from this thread: wait without blocking it.
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
    QCOMPARE(cli.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');
    QVERIFY(lines.size() > 2);
    // The design's texts exactly, or their English.
    QCOMPARE(lines.first().simplified(), english ? "Market (￥) Last Bid Ask High Low Volume"
                                                 : "市场(￥) 最新 买一 卖一 最高 最低 成交");
    QVERIFY(lines.contains(english ? "Last updated: 2013-12-18 16:04:05"
                                   : "最后更新于:2013-12-18 16:04:05"));
    // Market names and numbers are the same in every language.
    QCOMPARE(lines.filter(QRegularExpression("^OkCoin LTC +149 ")).size(), 1);
}

QTEST_GUILESS_MAIN(TestTableCommand)
#include "TestTableCommand.moc"
