#include "StatusCommand.h"
#include "StatusReport.h"
#include "market/TickerClient.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject price(double usd, double cny)
{
    return {{"usd", usd}, {"cny", cny}};
}

// OkCoin LTC at 149.9 yuan, from `previous`; `age` < 0 leaves the member out.
QByteArray document(double previous, int age, const QString &time = "2013-12-18 16:04:05")
{
    QJsonObject ticker{{"exchange_alias", "okcoin_ltc"}, {"symbol", "LTCCNY"},
                       {"last", price(24.61, 149.9)},    {"prev_last", price(24.5, previous)},
                       {"bid", price(24.58, 149.7)},     {"ask", price(24.66, 150.2)}};
    if (age >= 0) {
        ticker.insert("age", age);
    }
    return QJsonDocument(QJsonObject{{"time", time}, {"tickers", QJsonArray{ticker}}}).toJson();
}

// The context main() would build, kept across a test: its store is the
// one the test arranges and reads.
std::unique_ptr<CommandContext> &context()
{
    static std::unique_ptr<CommandContext> context;
    return context;
}

QByteArray runStatus(const QStringList &arguments, int *code)
{
    FILE *out = std::tmpfile();
    *code = StatusCommand::run(arguments, *context(), out);
    std::fflush(out);
    std::rewind(out);
    QByteArray bytes;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
        bytes.append(buffer, qsizetype(n));
    }
    std::fclose(out);
    return bytes;
}

} // namespace

class TestStatusCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void formats_data();
    void formats();
    void waybarTextIsMarkup();
    void barToolTipReadsAsTheText_data();
    void barToolTipReadsAsTheText();
    void staleAfter_data();
    void staleAfter();
    void choice_data();
    void choice();
    void badOptions_data();
    void badOptions();
    void readsLeaveTheSettingsFileAlone();
    void rate_data();
    void rate();

private:
    LoopbackHttpServer m_server;
};

void TestStatusCommand::initTestCase()
{
    QVERIFY(m_server.listen());
    qputenv("TARVEX_BASE_URL", m_server.baseUrl().toString().toUtf8());
}

void TestStatusCommand::init()
{
    context() = std::make_unique<CommandContext>(SettingsStore::standardFilePath());
    SettingsStore &store = context()->settings();
    for (const QString &key :
         {SettingsKeys::DefaultCurrency, SettingsKeys::StatusMarket, SettingsKeys::UserInterval,
          SettingsKeys::Notifier, SettingsKeys::PriceDecimals}) {
        store.removeValue(key);
    }
    store.synchronize();
}

void TestStatusCommand::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("output");

    const QByteArray tooltip =
        R"(OkCoin LTC\n买一 ￥149  卖一 ￥150\n最后更新于:2013-12-18 16:04:05)";
    const QByteArray failed = R"(OkCoin LTC\n更新失败:WHY)";
    QTest::newRow("plain up") << "plain"
                              << "up" << 0 << QByteArray("￥149\n");
    QTest::newRow("plain down") << "plain"
                                << "down" << 0 << QByteArray("￥149\n");
    QTest::newRow("plain flat") << "plain"
                                << "flat" << 0 << QByteArray("￥149\n");
    QTest::newRow("plain stale") << "plain"
                                 << "stale" << 0 << QByteArray("￥149\n");
    QTest::newRow("plain error") << "plain"
                                 << "error" << 1 << QByteArray("\n");

    QTest::newRow("json up") << "json"
                             << "up" << 0
                             << QByteArray(R"({"age":30,"class":"up","color":"#16A085",)"
                                           R"("market":"okcoin_ltc","text":"￥149"})"
                                           "\n");
    QTest::newRow("json down") << "json"
                               << "down" << 0
                               << QByteArray(R"({"class":"down","color":"#E74C3C",)"
                                             R"("market":"okcoin_ltc","text":"￥149"})"
                                             "\n");
    QTest::newRow("json flat") << "json"
                               << "flat" << 0
                               << QByteArray(R"({"class":"flat","color":"#000000",)"
                                             R"("market":"okcoin_ltc","text":"￥149"})"
                                             "\n");
    QTest::newRow("json stale") << "json"
                                << "stale" << 0
                                << QByteArray(R"({"age":600,"class":"stale","color":"#16A085",)"
                                              R"("market":"okcoin_ltc","text":"￥149"})"
                                              "\n");
    QTest::newRow("json error") << "json"
                                << "error" << 1
                                << QByteArray(R"({"class":"error","color":"#000000",)"
                                              R"("error":"WHY","market":"okcoin_ltc","text":null})"
                                              "\n");

    QTest::newRow("waybar up") << "waybar"
                               << "up" << 0
                               << R"({"class":"up","text":"￥149","tooltip":")" + tooltip + "\"}\n";
    QTest::newRow("waybar down") << "waybar"
                                 << "down" << 0
                                 << R"({"class":"down","text":"￥149","tooltip":")" + tooltip +
                                        "\"}\n";
    QTest::newRow("waybar flat") << "waybar"
                                 << "flat" << 0
                                 << R"({"class":"flat","text":"￥149","tooltip":")" + tooltip +
                                        "\"}\n";
    QTest::newRow("waybar stale") << "waybar"
                                  << "stale" << 0
                                  << R"({"class":"stale","text":"￥149","tooltip":")" + tooltip +
                                         R"x(\n数据已过期(600秒)"}
)x";
    QTest::newRow("waybar error") << "waybar"
                                  << "error" << 1
                                  << R"({"class":"error","text":"￥--","tooltip":")" + failed +
                                         "\"}\n";

    QTest::newRow("polybar up") << "polybar"
                                << "up" << 0 << QByteArray("%{F#16a085}￥149%{F-}\n");
    QTest::newRow("polybar down") << "polybar"
                                  << "down" << 0 << QByteArray("%{F#e74c3c}￥149%{F-}\n");
    // The bar's own foreground, whatever its background.
    QTest::newRow("polybar flat") << "polybar"
                                  << "flat" << 0 << QByteArray("￥149\n");
    QTest::newRow("polybar stale") << "polybar"
                                   << "stale" << 0 << QByteArray("%{F#95a5a6}￥149%{F-}\n");
    QTest::newRow("polybar error") << "polybar"
                                   << "error" << 1 << QByteArray("%{F#95a5a6}￥--%{F-}\n");
}

void TestStatusCommand::formats()
{
    QFETCH(QString, format);
    QFETCH(QString, state);
    QFETCH(int, code);
    QFETCH(QByteArray, output);
    if (state == "error") {
        m_server.setResponder(LoopbackHttpServer::respond(503, "busy"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^faild:"));
        output.replace("WHY", "Error transferring " + m_server.baseUrl().toEncoded() +
                                  "get_user_tickers - server replied: Status");
    } else {
        // A fresh age is no reason to call the price stale.
        const QByteArray body = state == "up"     ? document(148.0, 30)
                                : state == "down" ? document(151.0, -1)
                                : state == "flat" ? document(149.9, -1)
                                                  : document(148.0, 600);
        m_server.setResponder(LoopbackHttpServer::respond(200, body));
    }
    context()->settings().setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    int exitCode = -1;
    QCOMPARE(runStatus({"status", "--format", format}, &exitCode), output);
    QCOMPARE(exitCode, code);
}

void TestStatusCommand::waybarTextIsMarkup()
{
    m_server.setResponder(
        LoopbackHttpServer::respond(200, document(148.0, -1, "<b>12:00</b> & 'x' \"y\"\x1b[2J")));
    int code = -1;
    const QByteArray out =
        runStatus({"status", "--format", "waybar", "--market", "okcoin_ltc"}, &code);
    QCOMPARE(code, 0);
    const QString tooltip = QJsonDocument::fromJson(out).object().value("tooltip").toString();
    QVERIFY2(tooltip.endsWith("最后更新于:&lt;b&gt;12:00&lt;/b&gt; &amp; &#39;x&#39; "
                              "&quot;y&quot;?[2J"),
             qPrintable(tooltip));
}

void TestStatusCommand::rate_data()
{
    // A live document's OkCoin LTC and rate, the currency; the bar's JSON.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QByteArray>("waybar");
    QTest::addColumn<QByteArray>("polybar");
    const auto live = [](const QByteArray &cny, const QByteArray &rate) {
        return R"({"time":"2026-12-18 09:30:00","tickers":[{"exchange_alias":"okcoin_ltc",)"
               R"("last":{"usd":78.41,"cny":)" +
               cny + R"(},"prev_last":{"usd":78.41,"cny":)" + cny +
               R"(},"bid":{"usd":null,"cny":null},"ask":{"usd":78.5,"cny":)" + cny +
               R"(}}],"rate":)" + rate + "}";
    };
    const QByteArray fresh = R"({"usd_cny":7.0412,"date":"2026-12-17","age":34200,"stale":false})";
    const QByteArray stale = R"({"usd_cny":7.0412,"date":"2026-12-01","age":1416600,"stale":true})";
    const QByteArray head = R"(OkCoin LTC\n)";
    const QByteArray time = R"(\n最后更新于:2026-12-18 09:30:00)";
    QTest::newRow("yuan at a rate: its day in the tool tip")
        << live("552.1", fresh) << "CNY"
        << R"({"class":"flat","text":"￥552","tooltip":")" + head + "买一 ￥—  卖一 ￥552" + time +
               R"(\n汇率 7.04 · 2026-12-17"})"
        << QByteArray("￥552");
    QTest::newRow("yuan at a stale rate: stale")
        << live("552.1", stale) << "CNY"
        << R"({"class":"stale","text":"￥552","tooltip":")" + head + "买一 ￥—  卖一 ￥552" + time +
               R"x(\n汇率 7.04 · 2026-12-01(已过期)"})x"
        << QByteArray("%{F#95a5a6}￥552%{F-}");
    QTest::newRow("dollars at a stale rate: not stale")
        << live("552.1", stale) << "USD"
        << R"({"class":"flat","text":"$78","tooltip":")" + head + "买一 $—  卖一 $78" + time +
               R"("})"
        << QByteArray("$78");
    QTest::newRow("yuan before the first rate: no price, and why")
        << live("null", "null") << "CNY"
        << R"({"class":"error","text":"￥--","tooltip":")" + head + R"(尚无美元兑人民币汇率"})"
        << QByteArray("%{F#95a5a6}￥--%{F-}");
    QTest::newRow("dollars before the first rate")
        << live("null", "null") << "USD"
        << R"({"class":"flat","text":"$78","tooltip":")" + head + "买一 $—  卖一 $78" + time +
               R"("})"
        << QByteArray("$78");
}

void TestStatusCommand::rate()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, currency);
    QFETCH(QByteArray, waybar);
    QFETCH(QByteArray, polybar);
    const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body);
    QVERIFY(snapshot);
    const StatusReport report =
        StatusReport::fromSnapshot(*snapshot, "okcoin_ltc", currencyFromCode(currency), 120s);
    QCOMPARE(report.render(CommandOptions::Format::Waybar, false).toUtf8(), waybar + '\n');
    QCOMPARE(report.render(CommandOptions::Format::Polybar, false).toUtf8(), polybar + '\n');
}

// The tool tip's prices have the text's decimals, and its words the
// text's language: the program as a bar runs it, in its own locale.
void TestStatusCommand::barToolTipReadsAsTheText_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QVariant>("decimals");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");

    const QStringList yuan{"--format", "waybar"};
    const QStringList dollars{"--format", "waybar", "--currency", "USD"};
    QTest::newRow("Chinese, whole") << "zh_CN.UTF-8" << QVariant() << yuan << "￥149"
                                    << "OkCoin LTC\\n买一 ￥149  卖一 ￥150\\n"
                                       "最后更新于:2013-12-18 16:04:05";
    QTest::newRow("Chinese, two places")
        << "zh_CN.UTF-8" << QVariant(2) << yuan << "￥149.90"
        << "OkCoin LTC\\n买一 ￥149.70  卖一 ￥150.20\\n最后更新于:2013-12-18 16:04:05";
    QTest::newRow("English, whole") << "en_US.UTF-8" << QVariant() << yuan << "￥149"
                                    << "OkCoin LTC\\nBid ￥149  Ask ￥150\\n"
                                       "Last updated: 2013-12-18 16:04:05";
    QTest::newRow("English, two places")
        << "en_US.UTF-8" << QVariant(2) << yuan << "￥149.90"
        << "OkCoin LTC\\nBid ￥149.70  Ask ￥150.20\\nLast updated: 2013-12-18 16:04:05";
    QTest::newRow("English, dollars, auto")
        << "en_US.UTF-8" << QVariant("auto") << dollars << "$24.61"
        << "OkCoin LTC\\nBid $24.58  Ask $24.66\\nLast updated: 2013-12-18 16:04:05";
    QTest::newRow("polybar has no tool tip")
        << "en_US.UTF-8" << QVariant(1) << QStringList{"--format", "polybar"} << "￥149.9"
        << QString();
}

void TestStatusCommand::barToolTipReadsAsTheText()
{
    QFETCH(QString, lang);
    QFETCH(QVariant, decimals);
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    m_server.setResponder(LoopbackHttpServer::respond(200, document(148.0, -1)));
    SettingsStore &store = context()->settings();
    store.setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    if (decimals.isValid()) {
        store.setValue(SettingsKeys::PriceDecimals, decimals);
    }
    QVERIFY(store.synchronize());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert("LANG", lang);
    env.insert("TARVEX_BASE_URL", m_server.baseUrl().toString());
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(TARVEX_CLI_PATH, QStringList{"status"} + arguments);
    // The server answers from this thread: wait without blocking it.
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
    QCOMPARE(cli.exitCode(), 0);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    if (tooltip.isNull()) {
        QCOMPARE(out, "%{F#16a085}" + text + "%{F-}\n");
    } else {
        QCOMPARE(out, R"({"class":"up","text":")" + text + R"(","tooltip":")" + tooltip + "\"}\n");
    }
}

void TestStatusCommand::staleAfter_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("seconds");
    QTest::newRow("floor") << 5000 << 120;
    QTest::newRow("default") << 20000 << 120;
    QTest::newRow("three intervals") << 60000 << 180;
    QTest::newRow("rounded up") << 41500 << 125;
}

void TestStatusCommand::staleAfter()
{
    QFETCH(int, intervalMs);
    QFETCH(int, seconds);
    QCOMPARE(StatusReport::staleAfter(std::chrono::milliseconds(intervalMs)).count(), seconds);
}

void TestStatusCommand::choice_data()
{
    QTest::addColumn<QVariant>("market");
    QTest::addColumn<QVariant>("currency");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariant>("decimals");
    QTest::addColumn<QByteArray>("output");
    const QVariant none;
    QTest::newRow("yuan") << QVariant("okcoin_ltc") << none << QStringList() << none
                          << QByteArray("￥149\n");
    QTest::newRow("dollars") << QVariant("bitstamp") << QVariant("USD") << QStringList() << none
                             << QByteArray("$812\n");
    QTest::newRow("no status agent") << none << none << QStringList() << none << QByteArray("\n");
    QTest::newRow("json keeps text and color")
        << QVariant("okcoin_ltc") << QVariant("CNY") << QStringList{"--json"} << none
        << QByteArray(R"({"class":"up","color":"#16A085","market":"okcoin_ltc","text":"￥149"})"
                      "\n");
    QTest::newRow("market override")
        << QVariant("okcoin_ltc") << QVariant("USD") << QStringList{"--market", "bitstamp"} << none
        << QByteArray("$812\n");
    QTest::newRow("market without a stored one")
        << none << none << QStringList{"--market", "btcchina"} << none << QByteArray("￥4995\n");
    QTest::newRow("currency override")
        << QVariant("okcoin_ltc") << QVariant("CNY") << QStringList{"--currency", "USD"} << none
        << QByteArray("$24\n");
    QTest::newRow("both, lower case") << QVariant("okcoin_ltc") << QVariant("USD")
                                      << QStringList{"--market", "bitstamp", "--currency", "cny"}
                                      << none << QByteArray("￥4951\n");
    QTest::newRow("market not in the reply")
        << none << none << QStringList{"--market", "mtgox", "--format", "waybar"} << none
        << QByteArray(R"({"class":"error","text":"￥--","tooltip":"MtGox\n暂无该市场的数据"})"
                      "\n");
    QTest::newRow("two decimals") << QVariant("bitstamp") << QVariant("USD") << QStringList()
                                  << QVariant(2) << QByteArray("$812.99\n");
    QTest::newRow("auto decimals") << QVariant("okcoin_ltc") << none << QStringList()
                                   << QVariant("auto") << QByteArray("￥149.9\n");
}

void TestStatusCommand::choice()
{
    QFETCH(QVariant, market);
    QFETCH(QVariant, currency);
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, decimals);
    QFETCH(QByteArray, output);
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    SettingsStore &store = context()->settings();
    store.setValue(SettingsKeys::StatusMarket, market);
    store.setValue(SettingsKeys::DefaultCurrency, currency);
    store.setValue(SettingsKeys::PriceDecimals, decimals);
    int code = -1;
    QCOMPARE(runStatus(QStringList{"status"} + arguments, &code), output);
    QCOMPARE(code, 0);
    // For that call only.
    QCOMPARE(store.value(SettingsKeys::StatusMarket), market);
    QCOMPARE(store.value(SettingsKeys::DefaultCurrency), currency.isValid() ? currency : "CNY");
}

void TestStatusCommand::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("format") << QStringList{"--format", "i3bar"};
    QTest::newRow("json and waybar") << QStringList{"--json", "--format", "waybar"};
    QTest::newRow("market") << QStringList{"--market", "nasdaq"};
    QTest::newRow("currency") << QStringList{"--currency", "EUR"};
    QTest::newRow("argument") << QStringList{"extra"};
}

void TestStatusCommand::badOptions()
{
    QFETCH(QStringList, arguments);
    int code = -1;
    QCOMPARE(runStatus(QStringList{"status"} + arguments, &code), QByteArray());
    QCOMPARE(code, 2);
}

// From outside: the program as a bar or a script runs it, on its own settings.
void TestStatusCommand::readsLeaveTheSettingsFileAlone()
{
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString path = config.filePath("Tarvex/settings.json");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A rule that holds for the fixture, and settings of every kind.
    const QByteArray bytes = R"({"KTVXDefaultStatusItemAgent": "okcoin_ltc",
 "KTVXDefaultCurrency": null, "userInterval": 7,
 "KTVXNotifierKey": {"rule": {"agent": "OkCoin LTC", "condition": "小于",
   "currency": "RMB", "price": "150", "invalid": false}}})";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TARVEX_BASE_URL", m_server.baseUrl().toString());
    // A fired alert falls back to standard error: no desktop is reached.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-test-bus");
    const auto run = [&](const QStringList &arguments) {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(TARVEX_CLI_PATH, arguments);
        // The loopback server answers from this thread.
        return QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30000) &&
               cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0 &&
               !cli.readAllStandardOutput().isEmpty();
    };
    for (const QStringList &arguments :
         {QStringList{"status"}, QStringList{"status", "--format", "waybar"},
          QStringList{"status", "--json", "--currency", "USD"}, QStringList{"table"},
          QStringList{"table", "--json"}}) {
        QVERIFY2(run(arguments), qPrintable(arguments.join(' ')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(QDir(config.filePath("Tarvex")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"settings.json"});
    }

    // Asked to, the same read checks the alerts: the rule fires and is marked.
    QVERIFY(run({"status", "--alerts"}));
    SettingsStore reopened(path);
    QVERIFY(reopened.dictionaryValue(SettingsKeys::Notifier)
                ->value("rule")
                .toMap()
                .value("invalid")
                .toBool());
}

QTEST_GUILESS_MAIN(TestStatusCommand)
#include "TestStatusCommand.moc"
