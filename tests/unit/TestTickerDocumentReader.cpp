#include "market/TickerDocumentReader.h"

#include <QTest>

// Where a body's rule is about one value, the value is the dollar ask price of
// market "a"; the outcome is Qt's error text and offset, "not an object", or
// the snapshot's present values.
class TestTickerDocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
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
    if (result.error != QJsonParseError::NoError) {
        return QJsonParseError{int(result.errorOffset), result.error}.errorString() +
               QStringLiteral(" at ") + QString::number(result.errorOffset);
    }
    if (!result.snapshot) {
        return QStringLiteral("not an object");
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
    row("empty", "", "illegal value at 0");
    row("byte order mark alone", bom, "illegal value at 1");
    row("byte order mark, then the object", bom + "{}", "");
    row("byte order mark after a space", " " + bom + "{}", "illegal value at 2");
    row("white space is four characters", "\t\n\r {}\t\n\r ", "");
    row("vertical tab is not white space", "\v{}", "illegal value at 1");
    row("trailing NUL", QByteArray("{}\0", 3), "garbage at the end of the document at 2");
    row("top-level number", "5", "illegal value at 1");
    row("top-level array", "[1]", "not an object");
    row("top-level array, checked", "[1,]", "object is missing after a comma at 4");
    row("1024 levels", "{\"tickers\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}", "");
    row("1025 levels", "{\"tickers\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + "}",
        "too deeply nested document at 1035");
    row("16 MiB of brackets", QByteArray(16 << 20, '['), "too deeply nested document at 1025");
    row("document cut after a number", "{\"time\":1", "invalid termination by number at 9");
    // Numbers.
    row("leading zero", askedAt("01"), "unterminated object at 49");
    row("no fraction digits", askedAt("1."), "a{\"a\" ask.usd=1}");
    row("no integer digits", askedAt("-.5"), "a{\"a\" ask.usd=-0.5}");
    row("minus zero is zero", askedAt("-0.0"), "a{\"a\" ask.usd=0}");
    row("plus sign", askedAt("+1"), "illegal number at 47");
    row("exponent without digits", askedAt("1e"), "illegal number at 49");
    row("overflow", askedAt("1e400"), "illegal number at 52");
    row("underflow to zero", askedAt("1e-400"), "illegal number at 53");
    row("subnormal", askedAt("4e-320"), "a{\"a\" ask.usd=3.999955468730732e-320}");
    row("zero with any exponent", askedAt("0e99999999999999999999"), "a{\"a\" ask.usd=0}");
    row("integer past 2^53", askedAt("9007199254740993"), "a{\"a\" ask.usd=9007199254740992}");
    row("integer past 2^64", askedAt("18446744073709551617"),
        "a{\"a\" ask.usd=1.8446744073709552e+19}");
    // Strings.
    row("lone surrogate escape", askedAt(R"("\ud800x")"), "a{\"a\" ask.usd=\"\\ud800x\"}");
    row("surrogate pair escape", askedAt(R"("\uD83D\ude00")"),
        "a{\"a\" ask.usd=\"\\ud83d\\ude00\"}");
    row("bad hex digit", askedAt(R"("\u12g4")"), "invalid escape sequence at 52");
    row("unknown escape is the character", askedAt(R"("\a\/")"), "a{\"a\" ask.usd=\"a/\"}");
    row("escaped byte is Latin-1", askedAt("\"\\\xe9\""), "a{\"a\" ask.usd=\"\\u00e9\"}");
    row("raw control characters and NUL", askedAt(QByteArray("\"\x01\x00\"", 4)),
        "a{\"a\" ask.usd=\"\\u0001\\u0000\"}");
    row("four-byte UTF-8", askedAt("\"\xf0\x9f\x98\x80\""), "a{\"a\" ask.usd=\"\\ud83d\\ude00\"}");
    row("overlong UTF-8", askedAt("\"x\xc0\x80\""), "invalid UTF8 string at 49");
    row("UTF-8 of a surrogate", askedAt("\"\xed\xa0\x80\""), "invalid UTF8 string at 48");
    row("UTF-8 past U+10FFFF", askedAt("\"\xf4\x90\x80\x80\""), "invalid UTF8 string at 48");
    row("UTF-8 cut short", askedAt("\"\xe2\x82\""), "invalid UTF8 string at 48");
    // Qt 6.4 drops this character; the reader keeps what the server sent.
    row("U+FEFF starting a string", askedAt("\"" + bom + "\xc3\xa9\""),
        "a{\"a\" ask.usd=\"\\ufeff\\u00e9\"}");
    // Literals.
    row("true", askedAt("true"), "a{\"a\" ask.usd=true}");
    row("null is absent", askedAt("null"), "a{\"a\" }");
    row("literal cut short", askedAt("tru"), "illegal value at 51");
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
    row("unused members are checked", R"({"x":[{"y":[1,{"z":tru}]}]})", "illegal value at 23");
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
    QCOMPARE(outcome(body), expected);
}

QTEST_GUILESS_MAIN(TestTickerDocumentReader)
#include "TestTickerDocumentReader.moc"
