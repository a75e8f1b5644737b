#include "presentation/ChartThresholds.h"
#include "presentation/PriceChartLayout.h"
#include "support/HistoryFixtures.h"

#include <QTest>
#include <cmath>

namespace {

// Midnight UTC, 2027-01-01.
constexpr qint64 kMidnight = 1798761600;
constexpr qint64 kDay = 86400;

PriceChartLayout::Input inputOf(const QList<double> &prices, qint64 from, qint64 to)
{
    PriceChartLayout::Input input;
    input.currency = DisplayCurrency::Usd;
    input.from = from;
    input.to = to;
    input.resolution = 10;
    input.zone = QTimeZone::utc();
    const qint64 step = prices.size() > 1 ? (to - from) / (prices.size() - 1) : 0;
    for (qsizetype i = 0; i < prices.size(); ++i) {
        input.series.times.append(from + step * i);
        input.series.usd.append(prices.at(i));
        input.series.cny.append(prices.at(i) * 6);
    }
    return input;
}

AlertRule rule(const QString &market, const QString &condition, const QString &currency,
               const QString &price, bool invalid = false, const QString &reference = {})
{
    return {QStringLiteral("id"), market, condition, currency, price, invalid, reference};
}

QString describe(const QList<ChartThreshold> &thresholds)
{
    QStringList parts;
    for (const ChartThreshold &threshold : thresholds) {
        parts.append(QStringLiteral("%1 %2%3%4")
                         .arg(QString::number(threshold.price, 'f', 2), threshold.label,
                              threshold.armed ? QString() : QStringLiteral(" fired"),
                              threshold.converted ? QStringLiteral(" converted") : QString()));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TestPriceChartLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void axis_data();
    void axis();
    void thresholds_data();
    void thresholds();
    void thresholdLines();
    void seriesAndExtremes();
    void timeTicks_data();
    void timeTicks();
    void pointNear();
    void emptyChart();
};

void TestPriceChartLayout::axis_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QList<double>>("thresholds");
    QTest::addColumn<QList<double>>("ticks");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("yuan of a day")
        << QList<double>{4224, 4464, 4360} << QList<double>{}
        << QList<double>{4200, 4300, 4400, 4500} << QStringList{"4200", "4300", "4400", "4500"};
    QTest::newRow("a litecoin in dollars") << QList<double>{24.3, 24.9} << QList<double>{}
                                           << QList<double>{24.2, 24.4, 24.6, 24.8, 25.0}
                                           << QStringList{"24.2", "24.4", "24.6", "24.8", "25.0"};
    QTest::newRow("flat") << QList<double>{100, 100} << QList<double>{}
                          << QList<double>{99.5, 99.75, 100, 100.25, 100.5}
                          << QStringList{"99.50", "99.75", "100.00", "100.25", "100.50"};
    QTest::newRow("a threshold near the prices is on the axis")
        << QList<double>{4224, 4464} << QList<double>{4600} << QList<double>{4200, 4400, 4600, 4800}
        << QStringList{"4200", "4400", "4600", "4800"};
    QTest::newRow("one far from them is not")
        << QList<double>{4224, 4464} << QList<double>{9000, 100}
        << QList<double>{4200, 4300, 4400, 4500} << QStringList{"4200", "4300", "4400", "4500"};
}

void TestPriceChartLayout::axis()
{
    QFETCH(QList<double>, prices);
    QFETCH(QList<double>, thresholds);
    QFETCH(QList<double>, ticks);
    QFETCH(QStringList, texts);
    PriceChartLayout::Input input = inputOf(prices, kMidnight, kMidnight + kDay);
    for (const double price : thresholds) {
        input.thresholds.append({price, QStringLiteral("t"), true, false});
    }
    const PriceChartLayout::Axis axis = PriceChartLayout::axisFor(input);
    QCOMPARE(axis.values.size(), ticks.size());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        QVERIFY2(std::abs(axis.values.at(i) - ticks.at(i)) < 1e-9,
                 qPrintable(QString::number(axis.values.at(i))));
    }
    const PriceChartLayout chart(input, QRectF(50, 20, 400, 200));
    QStringList shown;
    for (const PriceChartLayout::Tick &tick : chart.priceTicks()) {
        shown.append(tick.text);
    }
    QCOMPARE(shown, texts);
    // The lowest tick on the plot's bottom, the highest on its top.
    QCOMPARE(chart.priceTicks().first().at, 220.0);
    QCOMPARE(chart.priceTicks().last().at, 20.0);
}

void TestPriceChartLayout::thresholds_data()
{
    QTest::addColumn<QList<AlertRule>>("rules");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("thresholds");

    const QString rmb = QStringLiteral("RMB");
    const QString usd = QStringLiteral("USD");
    QTest::newRow("above, in yuan") << QList<AlertRule>{rule("OkCoin", "大于", rmb, "4500")}
                                    << "CNY" << 6.0 << "4500.00 > ￥4500";
    QTest::newRow("below, a whole number as the check reads it")
        << QList<AlertRule>{rule("OkCoin", "小于", usd, "80.9")} << "USD" << 6.0 << "80.00 < $80";
    QTest::newRow("other markets left out")
        << QList<AlertRule>{rule("OkCoin LTC", "大于", rmb, "150"),
                            rule("OkCoin", "小于", rmb, "4000")}
        << "CNY" << 6.0 << "4000.00 < ￥4000";
    QTest::newRow("fired: not armed") << QList<AlertRule>{rule("OkCoin", "大于", rmb, "4500", true)}
                                      << "CNY" << 6.0 << "4500.00 > ￥4500 fired";
    QTest::newRow("moves by: both ways from the reference")
        << QList<AlertRule>{rule("OkCoin", "涨跌超过", rmb, "5", false, "4000")} << "CNY" << 6.0
        << "4200.00 +5%; 3800.00 −5%";
    QTest::newRow("moves by 100 % or more: no line at or below 0")
        << QList<AlertRule>{rule("OkCoin", "涨跌超过", rmb, "150", false, "4000")} << "CNY" << 6.0
        << "10000.00 +150%";
    QTest::newRow("moves by, no reference yet")
        << QList<AlertRule>{rule("OkCoin", "涨跌超过", rmb, "5")} << "CNY" << 6.0 << "";
    QTest::newRow("the other currency: at the chart's rate")
        << QList<AlertRule>{rule("OkCoin", "大于", rmb, "4500")} << "USD" << 6.0
        << "750.00 ≈> ￥4500 converted";
    QTest::newRow("dollars on a yuan chart") << QList<AlertRule>{rule("OkCoin", "小于", usd, "700")}
                                             << "CNY" << 6.5 << "4550.00 ≈< $700 converted";
    QTest::newRow("the other currency without a rate: left out")
        << QList<AlertRule>{rule("OkCoin", "大于", rmb, "4500")} << "USD" << double(NAN) << "";
    QTest::newRow("a currency of no kind")
        << QList<AlertRule>{rule("OkCoin", "大于", "EUR", "1")} << "USD" << 6.0 << "";
    QTest::newRow("no number") << QList<AlertRule>{rule("OkCoin", "大于", usd, "abc")} << "USD"
                               << 6.0 << "";
    QTest::newRow("no known condition")
        << QList<AlertRule>{rule("OkCoin", "等于", usd, "1")} << "USD" << 6.0 << "";
}

void TestPriceChartLayout::thresholds()
{
    QFETCH(QList<AlertRule>, rules);
    QFETCH(QString, currency);
    QFETCH(double, rate);
    QFETCH(QString, thresholds);
    QCOMPARE(
        describe(ChartThresholds::forMarket(rules, "OkCoin", *currencyFromCode(currency), rate)),
        thresholds);
}

// On the axis at their price; beyond it, pinned to the edge they lie past.
void TestPriceChartLayout::thresholdLines()
{
    PriceChartLayout::Input input = inputOf({4224, 4464}, kMidnight, kMidnight + kDay);
    input.thresholds = {{4300, "a", true, false},
                        {9000, "far above", true, false},
                        {100, "far below", false, false}};
    const PriceChartLayout chart(input, QRectF(50, 20, 400, 300));
    // The axis runs from 4200 (y 320) to 4500 (y 20): 1 px per yuan.
    QCOMPARE(chart.axis().low, 4200.0);
    QCOMPARE(chart.axis().high, 4500.0);
    const QList<PriceChartLayout::ThresholdLine> &lines = chart.thresholdLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).y, 220.0);
    QCOMPARE(lines.at(0).pinned, 0);
    QCOMPARE(lines.at(1).y, 20.0);
    QCOMPARE(lines.at(1).pinned, 1);
    QCOMPARE(lines.at(2).y, 320.0);
    QCOMPARE(lines.at(2).pinned, -1);
    QVERIFY(!lines.at(2).threshold.armed);
}

void TestPriceChartLayout::seriesAndExtremes()
{
    // Every six hours of the day: 4300, 4250, null, 4450, 4400.
    PriceChartLayout::Input input =
        inputOf({4300, 4250, NAN, 4450, 4400}, kMidnight, kMidnight + kDay);
    input.resolution = 6 * 3600;
    const PriceChartLayout chart(input, QRectF(0, 0, 400, 300));
    QCOMPARE(chart.axis().low, 4200.0);
    QCOMPARE(chart.axis().high, 4500.0);
    // Broken at the null.
    QCOMPARE(chart.lines().size(), 2);
    QCOMPARE(chart.lines().at(0), QPolygonF({QPointF(0, 200), QPointF(100, 250)}));
    QCOMPARE(chart.lines().at(1), QPolygonF({QPointF(300, 50), QPointF(400, 100)}));
    QCOMPARE(chart.last()->price, 4400.0);
    QCOMPARE(chart.last()->time, kMidnight + kDay);
    QCOMPARE(chart.high()->price, 4450.0);
    QCOMPARE(chart.high()->at, QPointF(300, 50));
    QCOMPARE(chart.low()->price, 4250.0);
    QCOMPARE(chart.low()->index, 1);
    // In yuan the same points read the yuan prices.
    input.currency = DisplayCurrency::Cny;
    const PriceChartLayout yuan(input, QRectF(0, 0, 400, 300));
    QCOMPARE(yuan.last()->price, 4400.0 * 6);
    QCOMPARE(yuan.lines().at(0).size(), 2);
}

void TestPriceChartLayout::timeTicks_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<double>("firstAt");

    QTest::newRow("24 hours from midnight: every three hours")
        << kMidnight << kDay << QStringList{"00:00", "03:00", "06:00", "09:00", "12:00",
                                            "15:00", "18:00", "21:00", "00:00"}
        << 0.0;
    QTest::newRow("24 hours from 13:20")
        << kMidnight + 13 * 3600 + 1200 << kDay
        << QStringList{"15:00", "18:00", "21:00", "00:00", "03:00", "06:00", "09:00", "12:00"}
        << 800.0 * (3600 + 2400) / kDay;
    QTest::newRow("7 days: each midnight")
        << kMidnight + 3600 << 7 * kDay
        << QStringList{"01-02", "01-03", "01-04", "01-05", "01-06", "01-07", "01-08"}
        << 800.0 * 23 / (7 * 24);
    QTest::newRow("30 days: every fifth")
        << kMidnight << 30 * kDay
        << QStringList{"01-04", "01-09", "01-14", "01-19", "01-24", "01-29"} << 800.0 * 3 / 30;
}

void TestPriceChartLayout::timeTicks()
{
    QFETCH(qint64, from);
    QFETCH(qint64, span);
    QFETCH(QStringList, texts);
    QFETCH(double, firstAt);
    const PriceChartLayout chart(inputOf({10, 20}, from, from + span), QRectF(0, 0, 800, 300));
    QStringList shown;
    for (const PriceChartLayout::Tick &tick : chart.timeTicks()) {
        shown.append(tick.text);
        QVERIFY(tick.at >= 0 && tick.at <= 800);
    }
    QCOMPARE(shown, texts);
    QVERIFY(std::abs(chart.timeTicks().first().at - firstAt) < 1e-6);
}

void TestPriceChartLayout::pointNear()
{
    PriceChartLayout::Input input =
        inputOf({4300, 4250, NAN, 4450, 4400}, kMidnight, kMidnight + kDay);
    const PriceChartLayout chart(input, QRectF(100, 0, 400, 300));
    QCOMPARE(chart.pointNear(100)->index, 0);
    QCOMPARE(chart.pointNear(140)->index, 0);
    QCOMPARE(chart.pointNear(160)->index, 1);
    // Over the null the nearest known point, whichever side.
    QCOMPARE(chart.pointNear(290)->index, 1);
    QCOMPARE(chart.pointNear(310)->index, 3);
    QCOMPARE(chart.pointNear(500)->index, 4);
    QCOMPARE(chart.pointNear(310)->price, 4450.0);
    QCOMPARE(chart.pointNear(310)->at, QPointF(400, 50));
    QVERIFY(!chart.pointNear(99));
    QVERIFY(!chart.pointNear(501));
    QCOMPARE(chart.timeText(kMidnight + 3600 + 5), "01-01 01:00:05");
    input.resolution = 300;
    QCOMPARE(PriceChartLayout(input, QRectF(0, 0, 10, 10)).timeText(kMidnight), "01-01 00:00");
}

void TestPriceChartLayout::emptyChart()
{
    PriceChartLayout::Input input = inputOf({}, kMidnight, kMidnight + kDay);
    const PriceChartLayout chart(input, QRectF(0, 0, 400, 300));
    QVERIFY(chart.isEmpty());
    QVERIFY(!chart.last());
    QVERIFY(!chart.pointNear(200));
    const PriceChartLayout nothing;
    QVERIFY(nothing.isEmpty());
}

QTEST_GUILESS_MAIN(TestPriceChartLayout)
#include "TestPriceChartLayout.moc"
