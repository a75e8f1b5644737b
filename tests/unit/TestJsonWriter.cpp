#include "live/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <limits>

// The live document's writer: what it writes reads back as what was written,
// in the forms QJsonDocument writes.
class TestJsonWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbers_data();
    void numbers();
    void text_data();
    void text();
    void nesting();
};

void TestJsonWriter::numbers_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("written");

    // From its cents.
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("whole dollars") << 87412.0 << QByteArray("87412");
    QTest::newRow("dimes") << 87398.1 << QByteArray("87398.1");
    QTest::newRow("cents") << 615476.37 << QByteArray("615476.37");
    QTest::newRow("a cent") << 0.01 << QByteArray("0.01");
    QTest::newRow("a half") << 0.5 << QByteArray("0.5");
    QTest::newRow("below zero") << -0.5 << QByteArray("-0.5");
    QTest::newRow("the largest from cents") << 9999999999999.99 << QByteArray("9999999999999.99");
    // The general form.
    QTest::newRow("more digits") << 1284.61253914 << QByteArray("1284.61253914");
    QTest::newRow("not quite cents") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("large and whole") << 1e15 << QByteArray("1000000000000000");
    QTest::newRow("past 2^53") << 1e300 << QByteArray("1e+300");
    QTest::newRow("small") << 1e-06 << QByteArray("1e-06");
    QTest::newRow("past the cents' bound") << 1e13 << QByteArray("10000000000000");
    QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("null");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QByteArray("null");
}

void TestJsonWriter::numbers()
{
    QFETCH(double, number);
    QFETCH(QByteArray, written);

    JsonWriter json;
    json.beginArray();
    json.value(number);
    json.endArray();
    const QByteArray bytes = json.take();
    QCOMPARE(bytes, "[" + written + "]");
    if (std::isfinite(number)) {
        // The same double back, and where Qt writes this number the same text.
        QCOMPARE(QJsonDocument::fromJson(bytes).array().at(0).toDouble(), number);
        const QByteArray qt = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
        QCOMPARE(bytes, qt);
    }
}

void TestJsonWriter::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << "OKX BTC-USDT" << QByteArray(R"("OKX BTC-USDT")");
    QTest::newRow("quote and backslash") << R"(a"b\c)" << QByteArray(R"("a\"b\\c")");
    QTest::newRow("control characters") << "a\nb\x01" << QByteArray(R"("a\u000ab\u0001")");
    QTest::newRow("not ASCII") << "火币 ￥" << QString("火币 ￥").toUtf8().prepend('"').append('"');
}

void TestJsonWriter::text()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    JsonWriter json;
    json.beginArray();
    json.value(text);
    json.endArray();
    const QByteArray bytes = json.take();
    QCOMPARE(bytes, "[" + written + "]");
    QCOMPARE(QJsonDocument::fromJson(bytes).array().at(0).toString(), text);
}

void TestJsonWriter::nesting()
{
    JsonWriter json;
    json.beginObject();
    json.key("tickers");
    json.beginArray();
    json.beginObject();
    json.key("usd");
    json.value(std::optional<double>(1.5));
    json.key("cny");
    json.value(std::optional<double>());
    json.endObject();
    json.beginObject();
    json.endObject();
    json.endArray();
    json.key("age");
    json.value(qint64(120));
    json.key("stale");
    json.value(false);
    json.key("rate");
    json.null();
    json.endObject();
    const QByteArray bytes = json.take();
    QCOMPARE(bytes,
             QByteArray(
                 R"({"tickers":[{"usd":1.5,"cny":null},{}],"age":120,"stale":false,"rate":null})"));
    QVERIFY(QJsonDocument::fromJson(bytes).isObject());
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "TestJsonWriter.moc"
