#include "cli/StatusCommand.h"
#include "presentation/StatusText.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <cstdio>

namespace {

QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray runStatus(const QStringList &arguments, int *code)
{
    FILE *out = std::tmpfile();
    *code = StatusCommand::run(arguments, out);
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
    void render_data();
    void render();
    void run_data();
    void run();
    void failedFetch();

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
    SettingsStore &store = SettingsStore::standard();
    for (const QString &key : {SettingsKeys::DefaultCurrency, SettingsKeys::DefaultStatusItemAgent,
                               SettingsKeys::Notifier, SettingsKeys::PriceDecimals}) {
        store.removeValue(key);
    }
    store.synchronize();
}

void TestStatusCommand::render_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("price") << "￥27"
                           << "#16a085" << QByteArray(R"({"color":"#16A085","text":"￥27"})")
                           << "￥27\n";
    QTest::newRow("none") << QString() << "#000000"
                          << QByteArray(R"({"color":"#000000","text":null})") << "\n";
}

void TestStatusCommand::render()
{
    QFETCH(QString, text);
    QFETCH(QString, color);
    QFETCH(QByteArray, json);
    QFETCH(QString, line);
    const StatusText status{text, QColor(color)};
    QCOMPARE(QJsonDocument(StatusCommand::renderJson(status)).toJson(QJsonDocument::Compact), json);
    QCOMPARE(StatusCommand::renderText(status, false), line);
}

void TestStatusCommand::run_data()
{
    QTest::addColumn<QVariant>("agent");
    QTest::addColumn<QVariant>("currency");
    QTest::addColumn<QVariant>("decimals");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("yuan") << QVariant("okcoin_ltc") << QVariant() << QVariant()
                          << QByteArray("￥149\n");
    QTest::newRow("dollars") << QVariant("bitstamp") << QVariant("USD") << QVariant()
                             << QByteArray("$812\n");
    QTest::newRow("no status agent") << QVariant() << QVariant() << QVariant() << QByteArray("\n");
    QTest::newRow("json") << QVariant("okcoin_ltc") << QVariant("CNY") << QVariant()
                          << QByteArray(R"({"color":"#16A085","text":"￥149"})"
                                        "\n");
    QTest::newRow("two decimals") << QVariant("bitstamp") << QVariant("USD") << QVariant(2)
                                  << QByteArray("$812.99\n");
    QTest::newRow("auto decimals")
        << QVariant("okcoin_ltc") << QVariant() << QVariant("auto") << QByteArray("￥149.9\n");
}

void TestStatusCommand::run()
{
    QFETCH(QVariant, agent);
    QFETCH(QVariant, currency);
    QFETCH(QVariant, decimals);
    QFETCH(QByteArray, output);
    m_server.setResponder(LoopbackHttpServer::respond(200, fixture()));
    SettingsStore::standard().setValue(SettingsKeys::DefaultStatusItemAgent, agent);
    SettingsStore::standard().setValue(SettingsKeys::DefaultCurrency, currency);
    SettingsStore::standard().setValue(SettingsKeys::PriceDecimals, decimals);
    int code = -1;
    const QByteArray out = runStatus(
        output.startsWith('{') ? QStringList{"status", "--json"} : QStringList{"status"}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(out, output);
}

void TestStatusCommand::failedFetch()
{
    m_server.setResponder(LoopbackHttpServer::respond(503, "busy"));
    int code = -1;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^faild:"));
    QCOMPARE(runStatus({"status"}, &code), QByteArray());
    QCOMPARE(code, 1);
}

QTEST_GUILESS_MAIN(TestStatusCommand)
#include "TestStatusCommand.moc"
