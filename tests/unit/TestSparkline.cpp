#include "presentation/MarketTableModel.h"
#include "presentation/SeriesPath.h"
#include "presentation/Sparkline.h"
#include "presentation/TrendColors.h"
#include "support/HistoryFixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

// "t:price t:price", "-" for null; the same prices in both currencies
// unless `cny` gives the yuan ones.
PriceSeries seriesOf(const QString &points, const QString &cny = {})
{
    PriceSeries series;
    const QStringList yuan = cny.split(u' ', Qt::SkipEmptyParts);
    const QStringList all = points.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QStringList parts = all.at(i).split(u':');
        const auto price = [](const QString &text) { return text == u"-" ? NAN : text.toDouble(); };
        series.times.append(parts.at(0).toLongLong());
        series.usd.append(price(parts.at(1)));
        series.cny.append(yuan.isEmpty() ? price(parts.at(1)) : price(yuan.at(i)));
    }
    return series;
}

QString pointText(const QPointF &point)
{
    return QString::number(point.x(), 'f', 2) + u',' + QString::number(point.y(), 'f', 2);
}

// "x,y x,y | x,y" (one group per line).
QString linesText(const QList<QPolygonF> &lines)
{
    QStringList parts;
    for (const QPolygonF &line : lines) {
        QStringList points;
        for (const QPointF &point : line) {
            points.append(pointText(point));
        }
        parts.append(points.join(u' '));
    }
    return parts.join(QStringLiteral(" | "));
}

constexpr qint64 kDay = 86400;
// A resolution for points hours apart: no gap between them.
constexpr int kSparse = 86400;

} // namespace

class TestSparkline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void fewPointsForManyPerPixel();
    void colours_data();
    void colours();
    void columnOffByDefault();
    void columnShownLast_data();
    void columnShownLast();
    void columnCells();
};

// The cell is 105 x 25 at the origin: inset by 2.5, the line runs from x 2.5
// (24 hours before "to") to 102.5 ("to"), from y 22.5 (the day's low) to 2.5
// (its high).
void TestSparkline::layout_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("cny");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("low");

    QTest::newRow("rising") << "0:10 43200:15 86400:20"
                            << ""
                            << "USD" << kSparse << "2.50,22.50 52.50,12.50 102.50,2.50"
                            << "102.50,2.50"
                            << "2.50,22.50";
    QTest::newRow("high and low where they are")
        << "0:20 21600:5 43200:30 86400:10"
        << ""
        << "USD" << kSparse << "2.50,10.50 27.50,22.50 52.50,2.50 102.50,18.50"
        << "52.50,2.50"
        << "27.50,22.50";
    QTest::newRow("the first of equal highs")
        << "0:10 43200:20 86400:20"
        << ""
        << "USD" << kSparse << "2.50,22.50 52.50,2.50 102.50,2.50"
        << "52.50,2.50"
        << "2.50,22.50";
    QTest::newRow("yuan: the yuan prices") << "0:10 86400:20"
                                           << "30 10"
                                           << "CNY" << kSparse << "2.50,2.50 102.50,22.50"
                                           << "2.50,2.50"
                                           << "102.50,22.50";
    QTest::newRow("a null breaks the line")
        << "0:10 21600:- 43200:20 86400:15"
        << ""
        << "USD" << kSparse << "2.50,22.50 | 52.50,2.50 102.50,12.50"
        << "52.50,2.50"
        << "2.50,22.50";
    QTest::newRow("a gap of three points breaks it")
        << "0:10 3600:20 43200:10 46800:20"
        << ""
        << "USD" << 3600 << "2.50,22.50 6.67,2.50 | 52.50,22.50 56.67,2.50"
        << "6.67,2.50"
        << "2.50,22.50";
    QTest::newRow("two missed points do not") << "0:10 10800:20"
                                              << ""
                                              << "USD" << 3600 << "2.50,22.50 15.00,2.50"
                                              << "15.00,2.50"
                                              << "2.50,22.50";
    QTest::newRow("older than a day: left out, also from the range")
        << "-3600:100 0:10 86400:20"
        << ""
        << "USD" << kSparse << "2.50,22.50 102.50,2.50"
        << "102.50,2.50"
        << "2.50,22.50";
    QTest::newRow("a part of the day: where it is") << "64800:10 86400:20"
                                                    << ""
                                                    << "USD" << kSparse << "77.50,22.50 102.50,2.50"
                                                    << "102.50,2.50"
                                                    << "77.50,22.50";
    QTest::newRow("flat: across the middle, no marks")
        << "0:10 86400:10"
        << ""
        << "USD" << kSparse << "2.50,12.50 102.50,12.50"
        << ""
        << "";
    QTest::newRow("one point") << "43200:10"
                               << ""
                               << "USD" << kSparse << "52.50,12.50"
                               << ""
                               << "";
    QTest::newRow("nothing known: an empty cell") << "0:- 86400:-"
                                                  << ""
                                                  << "USD" << kSparse << ""
                                                  << ""
                                                  << "";
    QTest::newRow("dollars only, shown in yuan: empty") << "0:10 86400:20"
                                                        << "- -"
                                                        << "CNY" << kSparse << ""
                                                        << ""
                                                        << "";
    QTest::newRow("no points") << ""
                               << ""
                               << "USD" << kSparse << ""
                               << ""
                               << "";
}

void TestSparkline::layout()
{
    QFETCH(QString, series);
    QFETCH(QString, cny);
    QFETCH(QString, currency);
    QFETCH(int, resolution);
    QFETCH(QString, lines);
    QFETCH(QString, high);
    QFETCH(QString, low);
    const Sparkline sparkline =
        Sparkline::layout(seriesOf(series, cny), *currencyFromCode(currency), QRectF(0, 0, 105, 25),
                          kDay, resolution);
    QCOMPARE(linesText(sparkline.lines), lines);
    QCOMPARE(sparkline.isEmpty(), lines.isEmpty());
    QCOMPARE(sparkline.high ? pointText(*sparkline.high) : QString(), high);
    QCOMPARE(sparkline.low ? pointText(*sparkline.low) : QString(), low);
}

// Many points on one pixel's column keep the first, the highest and the
// lowest in their order, and the last: the line drawn is the same.
void TestSparkline::fewPointsForManyPerPixel()
{
    const Sparkline few =
        Sparkline::layout(seriesOf("0:10 43200:10 43201:30 43202:5 43203:20 86400:15"),
                          DisplayCurrency::Usd, QRectF(0, 0, 105, 25), kDay, kSparse);
    QCOMPARE(linesText(few.lines),
             "2.50,18.50 52.50,18.50 52.50,2.50 52.50,22.50 52.50,10.50 102.50,14.50");
    QCOMPARE(pointText(*few.high), "52.50,2.50");
    QCOMPARE(pointText(*few.low), "52.50,22.50");
    // A full day at ten seconds: about four points per pixel column at most.
    const Sparkline day = Sparkline::layout(HistoryFixtures::line(kDay, 8640, 10, 100, 0.01),
                                            DisplayCurrency::Usd, QRectF(0, 0, 80, 20), kDay, 10);
    QCOMPARE(day.lines.size(), 1);
    QVERIFY2(day.lines.first().size() <= 4 * 76,
             qPrintable(QString::number(day.lines.first().size())));
    // Its first point is ten seconds into the day.
    QCOMPARE(pointText(day.lines.first().first()), "2.51,17.50");
    QCOMPARE(day.lines.first().last(), QPointF(77.5, 2.5));
}

void TestSparkline::colours_data()
{
    QTest::addColumn<int>("trend");
    QTest::addColumn<QString>("line");
    QTest::newRow("rose: the table's green") << 1 << "#2ecc71";
    QTest::newRow("fell: red") << -1 << "#e74c3c";
    QTest::newRow("neither: the table's white") << 0 << "#ffffff";
}

void TestSparkline::colours()
{
    QFETCH(int, trend);
    QFETCH(QString, line);
    QCOMPARE(Sparkline::lineColor(trend).name(), line);
    QCOMPARE(Sparkline::lineColor(trend), TrendColors::table(trend));
    QCOMPARE(Sparkline::highColor(), TrendColors::tableRise());
    QCOMPARE(Sparkline::lowColor(), TrendColors::fall());
    QCOMPARE(Sparkline::ringColor().name(), "#444444");
}

void TestSparkline::columnOffByDefault()
{
    MarketTableModel model({"okcoin"}, {"okcoin_ltc"}, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    model.setRecords({{"okcoin", MarketQuote()}});
    QVERIFY(!model.showsTrend());
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.trendColumn(), -1);
    QCOMPARE(model.columnAt(6), MarketTableModel::VolumeColumn);
    QCOMPARE(model.columnAt(7), MarketTableModel::ColumnCount);
    // Series given while it is off change nothing that shows.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setTrendSeries(PriceHistoryReply{"24h", 0, kDay, 10, {{"okcoin", seriesOf("0:1")}}});
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.columnCount(), 7);
}

void TestSparkline::columnShownLast_data()
{
    QTest::addColumn<bool>("withOpen");
    QTest::addColumn<int>("columns");
    QTest::newRow("after the volume") << false << 8;
    QTest::newRow("after the 24h column") << true << 9;
}

void TestSparkline::columnShownLast()
{
    QFETCH(bool, withOpen);
    QFETCH(int, columns);
    MarketTableModel model({"okcoin"}, {}, DisplayCurrency::Usd);
    QAbstractItemModelTester tester(&model);
    MarketQuote quote;
    if (withOpen) {
        quote.setOpenPrice(Price::priceWithUsd(TickerValue(700.0), TickerValue(4200.0)));
    }
    model.setRecords({{"okcoin", quote}});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setTrendShown(true);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.columnCount(), columns);
    QCOMPARE(model.trendColumn(), columns - 1);
    QCOMPARE(model.columnAt(columns - 1), MarketTableModel::TrendColumn);
    QCOMPARE(model.columnAt(7),
             withOpen ? MarketTableModel::ChangeColumn : MarketTableModel::TrendColumn);
    QCOMPARE(model.index(0, columns - 1).data().toString(), "走势");
    QCOMPARE(model.index(1, columns - 1).data().toString(), "");
    model.setTrendShown(false);
    QCOMPARE(model.columnCount(), columns - 1);
    QCOMPARE(model.trendColumn(), -1);
}

// The line's colour is the row's last price's; the series and the note go
// to the trend column alone.
void TestSparkline::columnCells()
{
    MarketTableModel model({"okcoin", "bitstamp"}, {}, DisplayCurrency::Usd);
    QAbstractItemModelTester tester(&model);
    MarketQuote rose;
    rose.setPreLastPrice(Price::priceWithUsd(TickerValue(700.0), TickerValue()));
    rose.setLastPrice(Price::priceWithUsd(TickerValue(701.0), TickerValue()));
    MarketQuote fell;
    fell.setPreLastPrice(Price::priceWithUsd(TickerValue(701.0), TickerValue()));
    fell.setLastPrice(Price::priceWithUsd(TickerValue(700.0), TickerValue()));
    model.setRecords({{"okcoin", rose}, {"bitstamp", fell}});
    model.setTrendShown(true);
    const int column = model.trendColumn();
    QCOMPARE(model.index(1, column).data(Qt::ForegroundRole).value<QColor>(),
             TrendColors::tableRise());
    QCOMPARE(model.index(2, column).data(Qt::ForegroundRole).value<QColor>(), TrendColors::fall());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const quint64 generation = model.trendGeneration();
    model.setTrendSeries(PriceHistoryReply{"24h", 0, kDay, 10, {{"okcoin", seriesOf("0:1")}}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), model.index(1, column));
    QCOMPARE(changed.first().at(1).value<QModelIndex>(), model.index(2, column));
    QVERIFY(model.trendGeneration() > generation);
    QVERIFY(model.trendSeriesForRow(1));
    QVERIFY(!model.trendSeriesForRow(2));
    QVERIFY(!model.trendSeriesForRow(0));

    QVERIFY(!model.index(1, column).data(Qt::ToolTipRole).isValid());
    model.setTrendNote("No history from this server");
    QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(),
             "No history from this server");
    QCOMPARE(model.index(2, column).data(Qt::ToolTipRole).toString(),
             "No history from this server");
    QVERIFY(!model.index(2, 1).data(Qt::ToolTipRole).isValid());
    // Another currency lays the lines out anew.
    const quint64 before = model.trendGeneration();
    model.setCurrency(DisplayCurrency::Cny);
    QVERIFY(model.trendGeneration() > before);
}

QTEST_GUILESS_MAIN(TestSparkline)
#include "TestSparkline.moc"
