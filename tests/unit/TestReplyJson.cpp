#include "live/LiveSource.h"
#include "live/ReplyJson.h"

#include <QTest>

// What the sources read of a reply, as QJsonDocument read it before.
class TestReplyJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void number_data();
    void number();
    void text_data();
    void text();
    void notJson_data();
    void notJson();
    void valuesOutliveTheCache();
    void aFailureIsNotKept();
};

void TestReplyJson::number_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("number"); // -1: none

    QTest::newRow("text") << QByteArray(R"({"v":"87412.5"})") << 87412.5;
    QTest::newRow("JSON number") << QByteArray(R"({"v":87412.5})") << 87412.5;
    QTest::newRow("negative integer") << QByteArray(R"({"v":-1121})") << -1121.0;
    QTest::newRow("past int64") << QByteArray(R"({"v":18446744073709551615})")
                                << 18446744073709551615.0;
    QTest::newRow("exponent") << QByteArray(R"({"v":1.5e3})") << 1500.0;
    QTest::newRow("blanks around") << QByteArray("{\"v\":\" \\t87412.5\\n \"}") << 87412.5;
    QTest::newRow("Unicode blanks around")
        << QByteArray("{\"v\":\"\\u00a087412\\u2003\"}") << 87412.0;
    QTest::newRow("plus sign") << QByteArray(R"({"v":"+3"})") << 3.0;
    QTest::newRow("repeated: the last") << QByteArray(R"({"v":"1","v":"2"})") << 2.0;
    QTest::newRow("decimal comma") << QByteArray(R"({"v":"1,5"})") << -1.0;
    QTest::newRow("infinity as text") << QByteArray(R"({"v":"inf"})") << -1.0;
    QTest::newRow("nan as text") << QByteArray(R"({"v":"nan"})") << -1.0;
    QTest::newRow("digits and words") << QByteArray(R"({"v":"12 BTC"})") << -1.0;
    QTest::newRow("empty text") << QByteArray(R"({"v":""})") << -1.0;
    QTest::newRow("true") << QByteArray(R"({"v":true})") << -1.0;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << -1.0;
    QTest::newRow("an array") << QByteArray(R"({"v":[1]})") << -1.0;
    QTest::newRow("missing") << QByteArray(R"({"w":1})") << -1.0;
    QTest::newRow("in a list, not an object") << QByteArray(R"([{"v":1}])") << -1.0;
}

void TestReplyJson::number()
{
    QFETCH(QByteArray, body);
    QFETCH(double, number);
    QString error;
    const std::optional<ReplyJson> reply = ReplyJson::parse(body, &error);
    QVERIFY2(reply, qPrintable(error));
    QCOMPARE(LiveSource::number(reply->value("v")).value_or(-1), number);
}

void TestReplyJson::text_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("text") << QByteArray(R"({"v":"Invalid symbol."})") << "Invalid symbol.";
    QTest::newRow("escapes") << QByteArray(R"({"v":"a\u00e9\nb"})") << "a\u00e9 b";
    QTest::newRow("integer") << QByteArray(R"({"v":-1121})") << "-1121";
    QTest::newRow("fraction") << QByteArray(R"({"v":0.1})") << "0.10000000000000001";
    QTest::newRow("list") << QByteArray(R"({"v":[1, "a", null]})") << R"([1,"a",null])";
    QTest::newRow("missing, as null") << QByteArray(R"({})") << "null";
}

void TestReplyJson::text()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QString error;
    const std::optional<ReplyJson> reply = ReplyJson::parse(body, &error);
    QVERIFY2(reply, qPrintable(error));
    QCOMPARE(LiveSource::text(reply->value("v")), text);
}

void TestReplyJson::notJson_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a number alone") << QByteArray("87412");
    QTest::newRow("a string alone") << QByteArray(R"("ok")");
    QTest::newRow("cut short") << QByteArray(R"({"v":)");
    QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    QTest::newRow("trailing garbage") << QByteArray(R"({"v":1} x)");
    QTest::newRow("a number past a double") << QByteArray(R"({"v":1e400})");
    // Where simdjson is stricter than QJsonDocument was: refused like a failed poll.
    QTest::newRow("a lone surrogate") << QByteArray(R"({"v":"a\ud800b"})");
    QTest::newRow("an integer beyond 64 bits") << QByteArray(R"({"v":123456789012345678901234})");
}

void TestReplyJson::notJson()
{
    QFETCH(QByteArray, body);
    QString error;
    QVERIFY(!ReplyJson::parse(body, &error));
    QVERIFY2(error.startsWith(u"reply is not JSON ("), qPrintable(error));
}

// Parsed replies are kept for the next ones; a value still held must keep
// reading its own reply after many others were parsed.
void TestReplyJson::valuesOutliveTheCache()
{
    QString error;
    const std::optional<ReplyJson> first = ReplyJson::parse(R"({"v":"1"})", &error);
    QVERIFY(first);
    const ReplyJson member = first->value("v");
    for (int i = 2; i < 20; ++i) {
        const QByteArray body = "{\"v\":\"" + QByteArray::number(i) + "\"}";
        const std::optional<ReplyJson> other = ReplyJson::parse(body, &error);
        QVERIFY(other);
        QCOMPARE(LiveSource::number(other->value("v")), double(i));
    }
    QCOMPARE(LiveSource::number(member), 1.0);
    QCOMPARE(LiveSource::number(first->value("v")), 1.0);
}

// A body that failed is parsed again, not taken for the reply of a kept parser.
void TestReplyJson::aFailureIsNotKept()
{
    QString error;
    for (const QByteArray &body :
         {QByteArray(""), QByteArray(""), QByteArray("{"), QByteArray("{")}) {
        error.clear();
        QVERIFY(!ReplyJson::parse(body, &error));
        QVERIFY2(error.startsWith(u"reply is not JSON ("), qPrintable(error));
    }
    QVERIFY(ReplyJson::parse("{}", &error));
    QVERIFY(!ReplyJson::parse("", &error));
}

QTEST_GUILESS_MAIN(TestReplyJson)
#include "TestReplyJson.moc"
