#include "market/TickerClient.h"
#include "presentation/TableFooter.h"

#include <QTest>

Q_DECLARE_METATYPE(TableFooter::Reason)

// Why the table shows no numbers, from the document, the last fetch and the
// markets chosen; and the rate's line in yuan.
class TestTableFooter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasons_data();
    void reasons();
    void rateText_data();
    void rateText();
    void serverAddressHidesUserInfo();
};

namespace {

const QByteArray kBitstamp =
    R"({"exchange_alias":"bitstamp","last":{"usd":87412.5,"cny":615476.37},"ask":{"usd":1,"cny":7}})";
const QByteArray kDollarsOnly =
    R"({"exchange_alias":"bitstamp","last":{"usd":87412.5,"cny":null},"ask":{"usd":1,"cny":null}})";
const QByteArray kKraken =
    R"({"exchange_alias":"kraken","last":{"usd":87400,"cny":615400},"ask":{"usd":1,"cny":7}})";
const QByteArray kRate =
    R"("rate":{"usd_cny":7.0412,"date":"2026-12-17","age":34200,"stale":false,"fixed":false})";

QByteArray document(const QByteArray &tickers, const QByteArray &members = {})
{
    return R"({"time":"2026-12-18 09:30:00","tickers":[)" + tickers + ']' +
           (members.isEmpty() ? QByteArray() : ',' + members) + '}';
}

QByteArray sources(int total, int failing, int waiting)
{
    return QStringLiteral(R"("sources":{"total":%1,"failing":%2,"waiting":%3})")
        .arg(total)
        .arg(failing)
        .arg(waiting)
        .toUtf8();
}

} // namespace

void TestTableFooter::reasons_data()
{
    // A document (empty: no answer yet), the failure of the last fetch
    // (empty: none), the currency; the reason, and the footer's lines with
    // the hint "systemctl --user start tarvex-tickerd.socket".
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<TableFooter::Reason>("reason");
    QTest::addColumn<QStringList>("lines");
    using R = TableFooter::Reason;
    const QString hint = "systemctl --user start tarvex-tickerd.socket";
    const QString refused = "Couldn't connect to server";
    const QString unreachable = "无法从 http://127.0.0.1:8642/ 取得行情:" + refused;
    const QString rate = "汇率 7.04 · 2026-12-17";

    QTest::newRow("before the first answer") << QByteArray() << ""
                                             << "CNY" << R::None << QStringList();
    QTest::newRow("the design's document, all there") << document(kBitstamp) << ""
                                                      << "CNY" << R::None << QStringList();
    QTest::newRow("the design's document, in dollars") << document(kBitstamp) << ""
                                                       << "USD" << R::None << QStringList();
    QTest::newRow("never reached")
        << QByteArray() << refused << "CNY" << R::Unreachable << QStringList{unreachable, hint};
    QTest::newRow("an error reply")
        << QByteArray()
        << "Error transferring http://127.0.0.1:8642/get_user_tickers - "
           "server replied: Service Unavailable"
        << "USD" << R::Unreachable
        << QStringList{"无法从 http://127.0.0.1:8642/ 取得行情:Error transferring "
                       "http://127.0.0.1:8642/get_user_tickers - server replied: Service "
                       "Unavailable",
                       hint};
    QTest::newRow("no longer reached, nothing shown before")
        << document(kKraken, kRate) << refused << "CNY" << R::Unreachable
        << QStringList{unreachable, hint};
    // The old table stays, and says how old it is once it is old.
    QTest::newRow("no longer reached, prices shown")
        << document(kBitstamp, kRate) << refused << "CNY" << R::None << QStringList{rate};
    QTest::newRow("the design's empty document")
        << document({}) << ""
        << "CNY" << R::NoMarkets << QStringList{"服务器没有发送所选市场的数据"};
    QTest::newRow("the design's document without the markets")
        << document(kKraken) << ""
        << "USD" << R::NoMarkets << QStringList{"服务器没有发送所选市场的数据"};
    QTest::newRow("live, exchanges not answered yet")
        << document({}, "\"rate\":null," + sources(7, 0, 3)) << ""
        << "CNY" << R::NoMarkets << QStringList{"服务器在等待交易所的首次回应(7 个中 3 个)"};
    QTest::newRow("live, every exchange fails")
        << document({}, kRate + ',' + sources(7, 7, 0)) << ""
        << "USD" << R::NoMarkets << QStringList{"服务器连不上任何交易所(7 个全部失败)"};
    QTest::newRow("live, the markets chosen not served, some failing")
        << document(kKraken, kRate + ',' + sources(7, 2, 0)) << ""
        << "CNY" << R::NoMarkets << QStringList{"没有交易所提供所选市场(7 个交易所中 2 个失败)"};
    QTest::newRow("live, the markets chosen not served")
        << document(kKraken, kRate + ',' + sources(7, 0, 0)) << ""
        << "CNY" << R::NoMarkets << QStringList{"没有交易所提供所选市场"};
    QTest::newRow("live, no exchange at all")
        << document({}, kRate + ',' + sources(0, 0, 0)) << ""
        << "CNY" << R::NoMarkets << QStringList{"没有交易所提供所选市场"};
    QTest::newRow("live, no rate yet, in yuan")
        << document(kDollarsOnly, "\"rate\":null," + sources(7, 0, 0)) << ""
        << "CNY" << R::NoRate << QStringList{"尚无美元兑人民币汇率,人民币价格暂缺"};
    QTest::newRow("live, no rate yet, in dollars")
        << document(kDollarsOnly, "\"rate\":null," + sources(7, 0, 0)) << ""
        << "USD" << R::None << QStringList();
    QTest::newRow("live, in yuan at a rate")
        << document(kBitstamp, kRate + ',' + sources(7, 0, 0)) << ""
        << "CNY" << R::None << QStringList{rate};
    QTest::newRow("live, in dollars at a rate")
        << document(kBitstamp, kRate + ',' + sources(7, 0, 0)) << ""
        << "USD" << R::None << QStringList();
    QTest::newRow("the design's document without yuan prices")
        << document(kDollarsOnly) << ""
        << "CNY" << R::NoPrices << QStringList{"服务器没有发送所选市场的价格"};
}

void TestTableFooter::reasons()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(QString, currency);
    QFETCH(TableFooter::Reason, reason);
    QFETCH(QStringList, lines);

    TableFooter::Input input;
    if (!body.isEmpty()) {
        const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body);
        QVERIFY(snapshot);
        input.snapshot = *snapshot;
        input.answered = true;
    }
    if (!failure.isEmpty()) {
        input.failure = FetchError{failure, 0, std::nullopt};
    }
    input.server = TableFooter::serverAddress(QUrl("http://127.0.0.1:8642/"));
    input.marketKeys = QStringList{"bitstamp", "okcoin_ltc"};
    input.currency = *currencyFromCode(currency);

    const TableFooter footer = TableFooter::of(input);
    QCOMPARE(footer.reason, reason);
    QCOMPARE(footer.lines("systemctl --user start tarvex-tickerd.socket"), lines);
    QCOMPARE(footer.reasonText.isNull(), reason == TableFooter::Reason::None);
    QCOMPARE(TableFooter::code(reason).isNull(), reason == TableFooter::Reason::None);
    // The hint goes only under a server that cannot be reached.
    QCOMPARE(footer.lines().size(),
             lines.size() - (reason == TableFooter::Reason::Unreachable ? 1 : 0));

    // Nothing chosen: nothing missing.
    input.marketKeys.clear();
    QCOMPARE(TableFooter::of(input).lines(), QStringList());
}

void TestTableFooter::rateText_data()
{
    QTest::addColumn<QByteArray>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("a day's rate")
        << QByteArray(R"({"usd_cny":7.1163,"date":"2026-12-18","age":3600,"stale":false})")
        << "汇率 7.12 · 2026-12-18";
    QTest::newRow("four days old over a holiday: not stale")
        << QByteArray(R"({"usd_cny":7.0412,"date":"2026-12-24","age":345600,"stale":false})")
        << "汇率 7.04 · 2026-12-24";
    QTest::newRow("past seven days: stale")
        << QByteArray(R"({"usd_cny":7.0412,"date":"2026-12-01","age":1416600,"stale":true})")
        << "汇率 7.04 · 2026-12-01(已过期)";
    QTest::newRow("fixed") << QByteArray(R"({"usd_cny":6.09,"date":null,"age":null,"fixed":true})")
                           << "汇率 6.09(固定)";
    QTest::newRow("no date sent") << QByteArray(
                                         R"({"usd_cny":"7.2","date":null,"age":60,"stale":false})")
                                  << "汇率 7.20";
}

void TestTableFooter::rateText()
{
    QFETCH(QByteArray, rate);
    QFETCH(QString, text);
    const std::optional<TickerSnapshot> snapshot =
        TickerClient::decodeTickerDocument(R"({"tickers":[],"rate":)" + rate + '}');
    QVERIFY(snapshot && snapshot->rate);
    QCOMPARE(TableFooter::rateText(*snapshot->rate), text);
}

void TestTableFooter::serverAddressHidesUserInfo()
{
    QCOMPARE(TableFooter::serverAddress(QUrl("http://user:secret@example.org:8642/tickers/")),
             "http://example.org:8642/tickers/");
    QCOMPARE(TableFooter::serverAddress(QUrl("unix:/run/user/1000/tarvex/tickerd.sock")),
             "unix:/run/user/1000/tarvex/tickerd.sock");
}

QTEST_GUILESS_MAIN(TestTableFooter)
#include "TestTableFooter.moc"
