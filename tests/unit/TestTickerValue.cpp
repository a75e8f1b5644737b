#include "market/TVXAgent.h"
#include "market/TickerValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <limits>

class TestTickerValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readings_data();
    void readings();
    void textForm_data();
    void textForm();
    void fromJsonKeepsForm();
    void missingPriceReadsZero();
};

void TestTickerValue::readings_data()
{
    QTest::addColumn<TickerValue>("value");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("decimal");

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr double dmax = std::numeric_limits<double>::max();

    QTest::newRow("text fraction") << TickerValue("812.97") << qint64(812) << 812.97;
    QTest::newRow("number fraction") << TickerValue(812.97) << qint64(812) << 812.97;
    QTest::newRow("text negative") << TickerValue("-3.5") << qint64(-3) << -3.5;
    QTest::newRow("number negative") << TickerValue(-3.5) << qint64(-3) << -3.5;
    QTest::newRow("exponent text") << TickerValue("1e3") << qint64(1) << 1000.0;
    QTest::newRow("blank then junk") << TickerValue(" 56.7abc") << qint64(56) << 56.7;
    QTest::newRow("letters") << TickerValue("abc") << qint64(0) << 0.0;
    QTest::newRow("empty") << TickerValue("") << qint64(0) << 0.0;
    QTest::newRow("absent") << TickerValue() << qint64(0) << 0.0;
    QTest::newRow("plus sign") << TickerValue("+42.5") << qint64(42) << 42.5;
    QTest::newRow("leading dot") << TickerValue(".5") << qint64(0) << 0.5;
    QTest::newRow("trailing dot") << TickerValue("7.") << qint64(7) << 7.0;
    QTest::newRow("lone sign") << TickerValue("-") << qint64(0) << 0.0;
    QTest::newRow("bare exponent") << TickerValue("5e") << qint64(5) << 5.0;
    QTest::newRow("signed exponent") << TickerValue("2.5E-1x") << qint64(2) << 0.25;
    QTest::newRow("comma is no decimal point") << TickerValue("3,75") << qint64(3) << 3.0;
    QTest::newRow("hex is not read") << TickerValue("0x1A") << qint64(0) << 0.0;
    QTest::newRow("inf word") << TickerValue("inf") << qint64(0) << 0.0;
    QTest::newRow("nan word") << TickerValue("nan") << qint64(0) << 0.0;
    QTest::newRow("tabs and newline") << TickerValue("\t\n 9") << qint64(9) << 9.0;
    QTest::newRow("text past 64 bits") << TickerValue("99999999999999999999") << max << 1e20;
    QTest::newRow("text below 64 bits") << TickerValue("-99999999999999999999") << min << -1e20;
    QTest::newRow("int64 min text")
        << TickerValue("-9223372036854775808") << min << -9223372036854775808.0;
    QTest::newRow("number past 64 bits") << TickerValue(1e300) << max << 1e300;
    QTest::newRow("huge exponent text") << TickerValue("1e999") << qint64(1) << dmax;
    QTest::newRow("huge negative exponent") << TickerValue("-1e999") << qint64(-1) << -dmax;
    QTest::newRow("tiny exponent text") << TickerValue("1e-999") << qint64(1) << 0.0;
    // Past the range although the exponent is negative, and below it although positive.
    const QString manyZeros(400, '0');
    QTest::newRow("huge mantissa, negative exponent")
        << TickerValue("1" + manyZeros + "e-5") << max << dmax;
    QTest::newRow("tiny fraction, positive exponent")
        << TickerValue("0." + manyZeros + "1e5") << qint64(0) << 0.0;

    // Where strtoll/strtod and a hand-written reader part ways. One sign at
    // most, as the C library takes: a second one ends the number before it began.
    QTest::newRow("two minus signs") << TickerValue("--5") << qint64(0) << 0.0;
    QTest::newRow("plus then minus") << TickerValue("+-5") << qint64(0) << 0.0;
    QTest::newRow("minus then plus") << TickerValue("-+5.5") << qint64(0) << 0.0;
    QTest::newRow("blank after the sign") << TickerValue("- 5") << qint64(0) << 0.0;
    QTest::newRow("plus sign, whole") << TickerValue("+5") << qint64(5) << 5.0;
    QTest::newRow("blanks around") << TickerValue("  812.5  ") << qint64(812) << 812.5;
    QTest::newRow("C blanks: vertical tab, form feed, return")
        << TickerValue("\v\f\r7.5") << qint64(7) << 7.5;
    QTest::newRow("minus zero") << TickerValue("-0") << qint64(0) << -0.0;
    QTest::newRow("leading zeros") << TickerValue("00012.50") << qint64(12) << 12.5;
    QTest::newRow("signed leading dot") << TickerValue("-.5") << qint64(0) << -0.5;
    QTest::newRow("plus, leading dot") << TickerValue("+.25") << qint64(0) << 0.25;
    QTest::newRow("lone dot") << TickerValue(".") << qint64(0) << 0.0;
    QTest::newRow("dot, then exponent") << TickerValue(".e5") << qint64(0) << 0.0;
    QTest::newRow("leading dot, exponent") << TickerValue(".5e1") << qint64(0) << 5.0;
    QTest::newRow("trailing dot, exponent") << TickerValue("5.e1") << qint64(5) << 50.0;
    QTest::newRow("second dot ends it") << TickerValue("1.2.3") << qint64(1) << 1.2;
    QTest::newRow("exponent with plus") << TickerValue("1E+2") << qint64(1) << 100.0;
    QTest::newRow("exponent sign without digits") << TickerValue("7e+") << qint64(7) << 7.0;
    QTest::newRow("small exponent") << TickerValue("25e-1") << qint64(25) << 2.5;
    // strtod reads these; a decimal reading does not.
    QTest::newRow("hex, lower case") << TickerValue("0x10") << qint64(0) << 0.0;
    QTest::newRow("hex float") << TickerValue("0x1p3") << qint64(0) << 0.0;
    QTest::newRow("infinity word") << TickerValue("-infinity") << qint64(0) << 0.0;
    QTest::newRow("nan with payload") << TickerValue("nan(1)") << qint64(0) << 0.0;
    QTest::newRow("int64 max text")
        << TickerValue("9223372036854775807") << max << 9223372036854775807.0;
    QTest::newRow("one past int64 max")
        << TickerValue("9223372036854775808") << max << 9223372036854775808.0;
    QTest::newRow("one below int64 min")
        << TickerValue("-9223372036854775809") << min << -9223372036854775809.0;
    QTest::newRow("past 64 bits, with a fraction")
        << TickerValue("18446744073709551616.9") << max << 18446744073709551616.9;
    QTest::newRow("number -0") << TickerValue(-0.0) << qint64(0) << -0.0;
    QTest::newRow("number just under one") << TickerValue(0.9999999) << qint64(0) << 0.9999999;
}

void TestTickerValue::readings()
{
    QFETCH(TickerValue, value);
    QFETCH(qint64, integer);
    QFETCH(double, decimal);
    QCOMPARE(value.integerValue(), integer);
    QCOMPARE(value.doubleValue(), decimal);
}

void TestTickerValue::textForm_data()
{
    QTest::addColumn<TickerValue>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("string unchanged") << TickerValue(" 2014-01-05 10:20 ") << " 2014-01-05 10:20 ";
    QTest::newRow("whole number") << TickerValue(1389000000.0) << "1389000000";
    QTest::newRow("large whole number") << TickerValue(1e20) << "100000000000000000000";
    QTest::newRow("fraction") << TickerValue(812.5) << "812.5";
    QTest::newRow("negative") << TickerValue(-3.0) << "-3";
    QTest::newRow("absent") << TickerValue() << QString();
}

void TestTickerValue::textForm()
{
    QFETCH(TickerValue, value);
    QFETCH(QString, text);
    QCOMPARE(value.toString(), text);
}

void TestTickerValue::fromJsonKeepsForm()
{
    const QJsonObject object{{"s", "812.99"}, {"n", 812.99}, {"z", QJsonValue::Null}};
    const TickerValue s = TickerValue::fromJson(object.value("s"));
    const TickerValue n = TickerValue::fromJson(object.value("n"));
    QVERIFY(s.isString());
    QVERIFY(n.isNumber());
    QVERIFY(TickerValue::fromJson(object.value("z")).isAbsent());
    QVERIFY(TickerValue::fromJson(object.value("missing")).isAbsent());
    QVERIFY(TickerValue::fromJson(QJsonArray{1}).isAbsent());
    QCOMPARE(s.integerValue(), n.integerValue());
    QCOMPARE(s.doubleValue(), n.doubleValue());
    QCOMPARE(s.toJson(), QJsonValue("812.99"));
    QCOMPARE(n.toJson(), QJsonValue(812.99));
    QVERIFY(TickerValue().toJson().isNull());
}

void TestTickerValue::missingPriceReadsZero()
{
    const TVXAgent agent;
    QCOMPARE(agent.bidPrice().usd().integerValue(), 0);
    QCOMPARE(agent.bidPrice().cny().doubleValue(), 0.0);
    QCOMPARE(agent.lastPrice().inCurrency(DisplayCurrency::Cny).integerValue(), 0);
}

QTEST_GUILESS_MAIN(TestTickerValue)
#include "TestTickerValue.moc"
