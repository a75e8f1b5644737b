#include "market/TickerDocumentReader.h"

#include <QTest>

// Where a body's rule is about one value, the value is the dollar ask price of
// market "a"; the outcome is "not JSON", "not an object", or the snapshot's
// present values.
class TestTickerDocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void errorSaysWhereAndWhy();
    void largeDocumentsAndRereads();
    void oneDocumentAfterAnother_data();
    void oneDocumentAfterAnother();
    void rateAndSources_data();
    void rateAndSources();
};

namespace {

QByteArray askedAt(const QByteArray &usd)
{
    return R"({"tickers":[{"exchange_alias":"a","ask":{"usd":)" + usd + "}}]}";
}

QByteArray entries(const QByteArray &tickers)
{
    return R"({"tickers":[)" + tickers + "]}";
}

QString describe(const TickerValue &value)
{
    if (value.isString()) {
        QString text = QStringLiteral("\"");
        for (const QChar c : value.toString()) {
            text += c.unicode() >= 0x20 && c.unicode() < 0x7f
                        ? QString(c)
                        : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
        return text + u'"';
    }
    if (value.isNumber()) {
        return QString::number(value.doubleValue(), 'g', 17);
    }
    return value.integerValue() ? QStringLiteral("true") : QStringLiteral("false");
}

void describe(QStringList *parts, const char *name, const TickerValue &value)
{
    if (!value.isAbsent()) {
        *parts << QLatin1StringView(name) + u'=' + describe(value);
    }
}

void describe(QStringList *parts, const char *name, const Price &price)
{
    describe(parts, (QByteArray(name) + ".usd").constData(), price.usd());
    describe(parts, (QByteArray(name) + ".cny").constData(), price.cny());
}

QString outcome(const QByteArray &body)
{
    const TickerDocumentReader::Result result = TickerDocumentReader::read(body);
    if (!result.snapshot) {
        if (result.error == u"The ticker server's reply is not a JSON object") {
            return QStringLiteral("not an object");
        }
        return result.error.startsWith(u"The ticker server's reply is not JSON")
                   ? QStringLiteral("not JSON")
                   : result.error;
    }
    QStringList parts;
    describe(&parts, "time", result.snapshot->updateTime);
    for (auto it = result.snapshot->records.cbegin(); it != result.snapshot->records.cend(); ++it) {
        const MarketQuote &a = it.value();
        QStringList fields;
        describe(&fields, "symbol", a.symbol());
        describe(&fields, "exchange", a.exchange());
        describe(&fields, "volume", a.volume());
        describe(&fields, "prev_volume", a.preVolume());
        describe(&fields, "age", a.age());
        describe(&fields, "ask", a.askPrice());
        describe(&fields, "bid", a.bidPrice());
        describe(&fields, "high", a.highPrice());
        describe(&fields, "last", a.lastPrice());
        describe(&fields, "low", a.lowPrice());
        describe(&fields, "open", a.openPrice());
        describe(&fields, "prev_ask", a.preAskPrice());
        describe(&fields, "prev_bid", a.preBidPrice());
        describe(&fields, "prev_high", a.preHighPrice());
        describe(&fields, "prev_last", a.preLastPrice());
        describe(&fields, "prev_low", a.preLowPrice());
        parts << it.key() + u'{' + describe(a.exchangeAlias()) + u' ' + fields.join(u' ') + u'}';
    }
    return parts.join(u' ');
}

} // namespace

void TestTickerDocumentReader::read_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray bom = "\xef\xbb\xbf";
    const auto row = [](const char *name, const QByteArray &body, const QString &expected) {
        QTest::newRow(name) << body << expected;
    };
    // The document as a whole.
    row("empty", "", "not JSON");
    row("byte order mark alone", bom, "not JSON");
    row("byte order mark, then the object", bom + "{}", "");
    row("byte order mark after a space", " " + bom + "{}", "not JSON");
    row("white space is four characters", "\t\n\r {}\t\n\r ", "");
    row("vertical tab is not white space", "\v{}", "not JSON");
    row("trailing NUL", QByteArray("{}\0", 3), "not JSON");
    row("a second document after the first", "{} {}", "not JSON");
    row("top-level number", "5", "not an object");
    row("top-level array", "[1]", "not an object");
    row("top-level array, not read", "[1,]", "not an object");
    row("1024 levels", "{\"tickers\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}", "");
    // Deeper than Qt went, in elements no reader looks into.
    row("1025 levels", "{\"tickers\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + "}", "");
    row("16 MiB of brackets", QByteArray(16 << 20, '['), "not an object");
    row("document cut after a number", "{\"time\":1", "not JSON");
    row("document cut after an entry", entries(R"({"exchange_alias":"a","ask":{}})").chopped(2),
        "not JSON");
    row("document cut after a price", askedAt("1").chopped(3), "not JSON");
    row("document cut in a member no reader uses", R"({"x":{"y":[1,2]})", "not JSON");
    row("comma missing between members", R"({"time":1 "tickers":[]})", "not JSON");
    row("colon missing", R"({"time" 1})", "not JSON");
    row("comma before the end", R"({"time":1,})", "not JSON");
    // Numbers.
    row("leading zero", askedAt("01"), "not JSON");
    row("no fraction digits", askedAt("1."), "a{\"a\" ask.usd=1}");
    row("no integer digits", askedAt("-.5"), "a{\"a\" ask.usd=-0.5}");
    row("minus zero is zero", askedAt("-0.0"), "a{\"a\" ask.usd=0}");
    row("integer minus zero is zero", askedAt("-0"), "a{\"a\" ask.usd=0}");
    row("plus sign", askedAt("+1"), "not JSON");
    row("exponent without digits", askedAt("1e"), "not JSON");
    row("overflow", askedAt("1e400"), "not JSON");
    row("underflow is zero", askedAt("1e-400"), "a{\"a\" ask.usd=0}");
    row("subnormal", askedAt("4e-320"), "a{\"a\" ask.usd=3.999955468730732e-320}");
    row("zero with any exponent", askedAt("0e99999999999999999999"), "a{\"a\" ask.usd=0}");
    row("exponent of many digits", askedAt("1e0000000000000000000000000000001"),
        "a{\"a\" ask.usd=10}");
    row("integer past 2^53", askedAt("9007199254740993"), "a{\"a\" ask.usd=9007199254740992}");
    row("integer past 2^64", askedAt("18446744073709551617"),
        "a{\"a\" ask.usd=1.8446744073709552e+19}");
    row("shortest double above 0.1", askedAt("0.10000000000000002"),
        "a{\"a\" ask.usd=0.10000000000000002}");
    // simdjson 3.0.1's own reading of these is wrong.
    row("zero point, then twenty digits", askedAt("0.95000000000000000000"),
        "a{\"a\" ask.usd=0.94999999999999996}");
    row("zero point, then many digits", askedAt("0.000008" + QByteArray(180, '0') + "1"),
        "a{\"a\" ask.usd=7.9999999999999996e-06}");
    row("many digits, then an exponent", askedAt("-12345678901234567890123e-3"),
        "a{\"a\" ask.usd=-1.2345678901234567e+19}");
    // Strings: what is handed on can always be written as UTF-8.
    row("lone surrogate escape", askedAt(R"("\ud800x")"), "a{\"a\" ask.usd=\"\\ufffdx\"}");
    row("lone low surrogate escape", askedAt(R"("x\udc00")"), "a{\"a\" ask.usd=\"x\\ufffd\"}");
    row("two high surrogates, then a pair", askedAt(R"("\ud800\ud800\ud83d\ude00")"),
        "a{\"a\" ask.usd=\"\\ufffd\\ufffd\\ud83d\\ude00\"}");
    row("surrogate pair escape", askedAt(R"("\uD83D\ude00")"),
        "a{\"a\" ask.usd=\"\\ud83d\\ude00\"}");
    row("every escape", askedAt(R"("\"\\\/\b\f\n\r\t\u0041\u00e9")"),
        "a{\"a\" ask.usd=\"\"\\/\\u0008\\u000c\\u000a\\u000d\\u0009A\\u00e9\"}");
    row("escaped NUL", askedAt(R"("a\u0000b")"), "a{\"a\" ask.usd=\"a\\u0000b\"}");
    row("bad hex digit", askedAt(R"("\u12g4")"), "not JSON");
    row("unknown escape is the character", askedAt(R"("\a\/")"), "a{\"a\" ask.usd=\"a/\"}");
    row("escaped byte that is not UTF-8", askedAt("\"\\\xe9\""), "not JSON");
    row("raw control characters", askedAt(QByteArray("\"\x01\x00\"", 4)), "not JSON");
    row("raw tab", askedAt("\"a\tb\""), "not JSON");
    row("four-byte UTF-8", askedAt("\"\xf0\x9f\x98\x80\""), "a{\"a\" ask.usd=\"\\ud83d\\ude00\"}");
    row("overlong UTF-8", askedAt("\"x\xc0\x80\""), "not JSON");
    row("UTF-8 of a surrogate", askedAt("\"\xed\xa0\x80\""), "not JSON");
    row("UTF-8 past U+10FFFF", askedAt("\"\xf4\x90\x80\x80\""), "not JSON");
    row("UTF-8 cut short", askedAt("\"\xe2\x82\""), "not JSON");
    // Qt 6.4 drops this character; the reader keeps what the server sent.
    row("U+FEFF starting a string", askedAt("\"" + bom + "\xc3\xa9\""),
        "a{\"a\" ask.usd=\"\\ufeff\\u00e9\"}");
    row("U+FEFF twice starting a string", askedAt("\"" + bom + bom + "\""),
        "a{\"a\" ask.usd=\"\\ufeff\\ufeff\"}");
    // Literals.
    row("true", askedAt("true"), "a{\"a\" ask.usd=true}");
    row("false", askedAt("false"), "a{\"a\" ask.usd=false}");
    row("null is absent", askedAt("null"), "a{\"a\" }");
    row("literal cut short", askedAt("tru"), "not JSON");
    row("null cut short", askedAt("nul"), "not JSON");
    // What no reader uses is passed over, not read: it costs no fetch.
    const QByteArray unread = R"({"tickers":[{"exchange_alias":"a","ask":{"usd":1,"x":)";
    row("overflow where no reader looks", unread + "1e400}}]}", "a{\"a\" ask.usd=1}");
    row("lone surrogate where no reader looks", unread + R"("\ud800"}}]})", "a{\"a\" ask.usd=1}");
    row("bad escape where no reader looks", unread + R"("\u12g4"}}]})", "a{\"a\" ask.usd=1}");
    row("bad literal where no reader looks", R"({"x":[{"y":[1,{"z":tru}]}],"time":2})", "time=2");
    row("lone surrogate in a member's name", R"({"\ud800":1,"time":2})", "time=2");
    row("bad escape in a member's name", R"({"\u12g4":1,"time":2})", "time=2");
    row("unknown escape in a name is the character", R"({"ti\me":1,"\tickers":[]})", "time=1");
    row("price not read past its members", askedAt(R"(1,"x":[1e400,"\ud800"])"),
        "a{\"a\" ask.usd=1}");
    // The document's rules.
    row("tickers not an array", R"({"tickers":{"exchange_alias":"a","ask":{}}})", "");
    row("skipped entries",
        entries(R"(1,"a",[],{"ask":{}},{"exchange_alias":null,"ask":{}},)"
                R"({"exchange_alias":"b","ask":5},{"exchange_alias":"c"})"),
        "");
    row("price not an object is empty",
        entries(R"({"exchange_alias":"a","ask":{},"bid":{"usd":1},"bid":7,"last":[1]})"),
        "a{\"a\" }");
    row("alias keyed by its decimal form", entries(R"({"exchange_alias":1.50,"ask":{}})"),
        "1.5{1.5 }");
    row("last entry for a key wins",
        entries(R"({"exchange_alias":"a","ask":{},"volume":1},)"
                R"({"exchange_alias":"a","ask":{},"volume":2})"),
        "a{\"a\" volume=2}");
    row("escaped member names", R"({"\u0074ickers":[{"exchange_\u0061lias":"a","ask":{}}]})",
        "a{\"a\" }");
    row("every field",
        entries(R"({"symbol":"S","exchange":"E","exchange_alias":"a","volume":1,)"
                R"("prev_volume":2,"age":3,"ask":{"usd":4},"bid":{"usd":5},"high":{"usd":6},)"
                R"("last":{"usd":7},"low":{"usd":8},"open":{"usd":9},"prev_ask":{"cny":10},)"
                R"("prev_bid":{"cny":11},"prev_high":{"cny":12},"prev_last":{"cny":13},)"
                R"("prev_low":{"cny":14}})"),
        "a{\"a\" symbol=\"S\" exchange=\"E\" volume=1 prev_volume=2 age=3 ask.usd=4 bid.usd=5 "
        "high.usd=6 last.usd=7 low.usd=8 open.usd=9 prev_ask.cny=10 prev_bid.cny=11 "
        "prev_high.cny=12 prev_last.cny=13 prev_low.cny=14}");
    // Each entry read alike, whatever order the one before listed its members in.
    row("entries in other orders",
        entries(R"({"exchange_alias":"a","ask":{"usd":1,"cny":2},"volume":3},)"
                R"({"volume":4,"ask":{"cny":5,"usd":6},"exchange_alias":"b"})"),
        "a{\"a\" volume=3 ask.usd=1 ask.cny=2} b{\"b\" volume=4 ask.usd=6 ask.cny=5}");
    row("a name where the one before had a longer or shorter one",
        entries(R"({"exchange_alias":"a","ask":{"usd":1},"last":{"cny":2}},)"
                R"({"exchange_alias":"b","asks":{"usd":3},"ask":{"usd":4},"las":{"cny":5}})"),
        "a{\"a\" ask.usd=1 last.cny=2} b{\"b\" ask.usd=4}");
    row("an escaped name where the one before had it plainly",
        entries(R"({"exchange_alias":"a","ask":{"usd":1,"cny":2}},)"
                R"({"exchange_alias":"b","\u0061sk":{"usd":3,"c\u006ey":4}})"),
        "a{\"a\" ask.usd=1 ask.cny=2} b{\"b\" ask.usd=3 ask.cny=4}");
    // A repeated member: the last one wins, as in a QJsonObject.
    row("time twice", R"({"time":1,"time":"2"})", "time=\"2\"");
    row("tickers twice", R"({"tickers":[{"exchange_alias":"a","ask":{}}],"tickers":5})", "");
    row("ask twice, last not an object", entries(R"({"exchange_alias":"a","ask":{},"ask":5})"), "");
    row("ask twice, last an object", entries(R"({"exchange_alias":"a","ask":5,"ask":{"cny":1}})"),
        "a{\"a\" ask.cny=1}");
    row("alias twice, last null",
        entries(R"({"exchange_alias":"a","exchange_alias":null,"ask":{}})"), "");
    row("usd twice", askedAt(R"(1,"usd":"2")"), "a{\"a\" ask.usd=\"2\"}");
}

void TestTickerDocumentReader::read()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // Copied, for a body with no room after it, and read where it lies.
    QByteArray exact(body.constData(), body.size());
    exact.squeeze();
    QCOMPARE(outcome(exact), expected);
    QByteArray roomy = body;
    roomy.reserve(body.size() + TickerDocumentReader::kPadding);
    QCOMPARE(outcome(roomy), expected);
    QCOMPARE(outcome(QByteArray::fromRawData(body.constData(), body.size())), expected);
}

void TestTickerDocumentReader::errorSaysWhereAndWhy()
{
    QCOMPARE(TickerDocumentReader::read(R"({"time":1 "tickers":[]})").error,
             "The ticker server's reply is not JSON at offset 10: The JSON document has an "
             "improper structure: missing or superfluous commas, braces, missing keys, etc.");
    QCOMPARE(TickerDocumentReader::read(askedAt("1e400")).error,
             "The ticker server's reply is not JSON at offset 47: Problem while parsing a number");
    QCOMPARE(TickerDocumentReader::read("{\"a\":\"x").error,
             "The ticker server's reply is not JSON: A string is opened, but never closed.");
}

void TestTickerDocumentReader::largeDocumentsAndRereads()
{
    // Past the size the kept parser takes, and the small ones before and after it.
    QByteArray tickers;
    for (int i = 0; i < 30000; ++i) {
        tickers += QByteArray(i ? "," : "") + R"({"exchange_alias":"m)" + QByteArray::number(i) +
                   R"(","ask":{"usd":)" + QByteArray::number(i) + "}}";
    }
    const QByteArray large = entries(tickers);
    QVERIFY(large.size() > 1 << 20);
    QCOMPARE(outcome(askedAt("1")), "a{\"a\" ask.usd=1}");
    const TickerDocumentReader::Result read = TickerDocumentReader::read(large);
    QVERIFY(read.snapshot);
    QCOMPARE(read.snapshot->records.size(), 30000);
    QCOMPARE(read.snapshot->records.value("m29999").askPrice().usd(), TickerValue(29999));
    QCOMPARE(outcome(askedAt("2")), "a{\"a\" ask.usd=2}");
}

// Entries of the given keys, asking 1, 2, 3, ... in turn from `first`.
QByteArray keyed(std::initializer_list<const char *> keys, int first)
{
    QByteArray tickers;
    for (const char *key : keys) {
        tickers += QByteArray(tickers.isEmpty() ? "" : ",") + R"({"exchange_alias":")" + key +
                   R"(","ask":{"usd":)" + QByteArray::number(first++) + "}}";
    }
    return entries(tickers);
}

void TestTickerDocumentReader::oneDocumentAfterAnother_data()
{
    // The reader takes the last document's key order again when its keys
    // come as they came then: what the second of two documents reads as.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the same keys, the last of a key still wins")
        << keyed({"b", "a", "b"}, 1) << keyed({"b", "a", "b"}, 4)
        << "a{\"a\" ask.usd=5} b{\"b\" ask.usd=6}";
    QTest::newRow("the same keys of one length in another order")
        << keyed({"ab", "ba", "ab"}, 1) << keyed({"ba", "ab", "ba"}, 4)
        << "ab{\"ab\" ask.usd=5} ba{\"ba\" ask.usd=6}";
    QTest::newRow("the same keys of one length, a repeat moved")
        << keyed({"a", "b", "a"}, 1) << keyed({"b", "a", "a"}, 4)
        << "a{\"a\" ask.usd=6} b{\"b\" ask.usd=4}";
    QTest::newRow("as many keys, another among them")
        << keyed({"a", "b"}, 1) << keyed({"c", "a"}, 3) << "a{\"a\" ask.usd=4} c{\"c\" ask.usd=3}";
    QTest::newRow("one key fewer") << keyed({"c", "b", "a"}, 1) << keyed({"c", "b"}, 4)
                                   << "b{\"b\" ask.usd=5} c{\"c\" ask.usd=4}";
    QTest::newRow("keys that run together alike") << keyed({"ab", "c"}, 1) << keyed({"a", "bc"}, 3)
                                                  << "a{\"a\" ask.usd=3} bc{\"bc\" ask.usd=4}";
}

void TestTickerDocumentReader::oneDocumentAfterAnother()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    QVERIFY(TickerDocumentReader::read(before).snapshot);
    QCOMPARE(outcome(body), expected);
    // And again, now that it came as last time.
    QCOMPARE(outcome(body), expected);
}

void TestTickerDocumentReader::rateAndSources_data()
{
    // Each document's "rate" and "sources" as read: "none" where the
    // snapshot has none, "unknown" for a rate the server does not know yet.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("sources");
    const auto row = [](const char *name, const QByteArray &body, const QString &rate,
                        const QString &sources) { QTest::newRow(name) << body << rate << sources; };
    row("the design's document", R"({"tickers":[],"time":"2013-12-18 16:04:05"})", "none", "none");
    row("live",
        R"({"tickers":[],"rate":{"usd_cny":7.0412,"date":"2026-12-17","age":34200,)"
        R"("stale":false,"fixed":false},"sources":{"total":7,"failing":2,"waiting":1}})",
        "7.0412 2026-12-17 34200", "7 2 1");
    row("no rate yet",
        R"({"tickers":[],"rate":null,"sources":{"total":7,"failing":0,"waiting":7}})", "unknown",
        "7 0 7");
    row("stale", R"({"rate":{"usd_cny":7.1,"date":"2026-12-01","age":700000,"stale":true}})",
        "7.1 2026-12-01 700000 stale", "none");
    row("fixed", R"({"rate":{"usd_cny":6.09,"date":null,"age":null,"stale":false,"fixed":true}})",
        "6.09 fixed", "none");
    row("members in any order, unknown ones passed over",
        R"({"sources":{"extra":[1],"waiting":0,"total":3,"failing":3},"rate":{"x":{},)"
        R"("fixed":false,"usd_cny":"7.2"}})",
        "\"7.2\"", "3 3 0");
    row("stale not a boolean", R"({"rate":{"usd_cny":7,"stale":"yes","fixed":1}})", "7", "none");
    row("neither an object nor null", R"({"rate":7.1,"sources":[7,2,1]})", "none", "none");
    row("the last one wins",
        R"({"rate":null,"rate":{"usd_cny":7},"sources":{"total":1},)"
        R"("sources":"x"})",
        "7", "none");
    row("an empty rate", R"({"rate":{}})", "unknown", "none");
}

void TestTickerDocumentReader::rateAndSources()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, rate);
    QFETCH(QString, sources);
    const TickerDocumentReader::Result read = TickerDocumentReader::read(body);
    QVERIFY2(read.snapshot, qPrintable(read.error));
    QString readRate = QStringLiteral("none");
    if (const std::optional<UsdCnyRate> &r = read.snapshot->rate) {
        // A rate sent as text stays text, quoted here.
        QStringList parts{r->usdCny.isString() ? describe(r->usdCny) : r->usdCny.toString()};
        for (const TickerValue *value : {&r->date, &r->age}) {
            if (!value->isAbsent()) {
                parts << value->toString();
            }
        }
        if (r->stale) {
            parts << QStringLiteral("stale");
        }
        if (r->fixed) {
            parts << QStringLiteral("fixed");
        }
        readRate = r->isKnown() ? parts.join(u' ') : QStringLiteral("unknown");
    }
    QCOMPARE(readRate, rate);
    const std::optional<SourceCounts> &s = read.snapshot->sources;
    QCOMPARE(s ? QStringLiteral("%1 %2 %3").arg(s->total).arg(s->failing).arg(s->waiting)
               : QStringLiteral("none"),
             sources);
}

QTEST_GUILESS_MAIN(TestTickerDocumentReader)
#include "TestTickerDocumentReader.moc"
