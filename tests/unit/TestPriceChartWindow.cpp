#include "alerts/AlertRuleStore.h"
#include "chart/PriceChartView.h"
#include "chart/PriceChartWindow.h"
#include "market/HistoryClient.h"
#include "refresh/HistoryFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "support/HistoryFixtures.h"
#include "support/LoopbackHttpServer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

namespace {

constexpr qint64 kTo = 1798934400;

QUrlQuery queryOf(const QByteArray &request)
{
    const QByteArray target = request.left(request.indexOf('\r')).split(' ').value(1);
    return QUrlQuery(QUrl(QString::fromLatin1(target)));
}

// Of the pixels of row `y` between `left` and `right`, those near `color`.
int rowPixelsNear(const QImage &image, int y, int left, int right, const QColor &color)
{
    int count = 0;
    for (int x = left; x <= right; ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                std::abs(pixel.blue() - color.blue()) <
            60) {
            ++count;
        }
    }
    return count;
}

} // namespace

// One market's chart window against a loopback server: what it asks, what it
// shows of each answer (the range, its last/high/low, the thresholds of the
// market's alerts), what it says without history, and a paint offscreen.
class TestPriceChartWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheRange();
    void rangesAreAsked_data();
    void rangesAreAsked();
    void thresholdsOfTheMarketsAlerts();
    void followsTheCurrency();
    void serverWithoutHistory();
    void rangeWithoutPrices();
    void paintsLineThresholdsAndHoveredPoint();

private:
    std::unique_ptr<PriceChartWindow> shownChart();

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    SettingsNotifier m_notifier;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<HistoryFeed> m_history;
};

void TestPriceChartWindow::init()
{
    QFile::remove(m_dir.filePath("settings.json"));
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    DefaultSettings::registerDefaults(*m_store);
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // Dollars 700, 701, 702 (yuan six times), then 710 six hours later.
    PriceSeries series = HistoryFixtures::line(kTo - 6 * 3600, 3, 10, 700, 1);
    series.times.append(kTo);
    series.usd.append(710);
    series.cny.append(4260);
    m_server->setResponder(LoopbackHttpServer::respond(
        200, HistoryFixtures::document({{"okcoin", series}}, kTo, "24h", 10)));
    m_history = std::make_unique<HistoryFeed>([this] { return m_server->baseUrl(); });
}

void TestPriceChartWindow::cleanup()
{
    m_history.reset();
    m_server.reset();
    m_store.reset();
}

std::unique_ptr<PriceChartWindow> TestPriceChartWindow::shownChart()
{
    auto chart = std::make_unique<PriceChartWindow>("okcoin", *m_history, *m_store, m_notifier);
    chart->showWindow();
    return chart;
}

void TestPriceChartWindow::showsTheRange()
{
    auto chart = shownChart();
    QCOMPARE(chart->windowTitle(), "OkCoin 走势");
    QCOMPARE(chart->view()->message(), "正在载入…");
    QTRY_VERIFY(!chart->view()->chartLayout().isEmpty());
    QCOMPARE(chart->summaryLabel()->text(), "最新 ￥4260   最高 ￥4260   最低 ￥4200");
    const PriceChartLayout::Input &input = chart->view()->input();
    QCOMPARE(input.currency, DisplayCurrency::Cny);
    QCOMPARE(input.to, kTo);
    QCOMPARE(input.from, kTo - 86400);
    QCOMPARE(input.series.size(), 4);
    QVERIFY(chart->rangeButton("24h")->isChecked());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(queryOf(m_server->requests().first()).queryItemValue("markets"), "okcoin");
    // Escape closes it, as it closes the preferences.
    QTest::keyClick(chart.get(), Qt::Key_Escape);
    QVERIFY(!chart->isVisible());
}

void TestPriceChartWindow::rangesAreAsked_data()
{
    QTest::addColumn<QString>("range");
    QTest::newRow("7 days") << "7d";
    QTest::newRow("30 days") << "30d";
    QTest::newRow("back to 24 hours") << "24h";
}

void TestPriceChartWindow::rangesAreAsked()
{
    QFETCH(QString, range);
    auto chart = shownChart();
    QTRY_COMPARE(m_server->requests().size(), 1);
    if (range == u"24h") {
        chart->rangeButton("7d")->click();
        QTRY_COMPARE(m_server->requests().size(), 2);
    }
    const qsizetype before = m_server->requests().size();
    chart->rangeButton(range)->click();
    QCOMPARE(chart->range(), range);
    QVERIFY(chart->rangeButton(range)->isChecked());
    QTRY_COMPARE(m_server->requests().size(), before + 1);
    QCOMPARE(queryOf(m_server->requests().last()).queryItemValue("range"), range);
    // A minute's points for a day; the longer ranges as kept.
    QCOMPARE(queryOf(m_server->requests().last()).queryItemValue("step"),
             range == u"24h" ? "60" : "");
    QTRY_VERIFY(!chart->view()->chartLayout().isEmpty());
}

void TestPriceChartWindow::thresholdsOfTheMarketsAlerts()
{
    AlertRuleStore rules(*m_store);
    rules.save("a", "OkCoin", "大于", "RMB", "4300");
    rules.save("b", "OkCoin LTC", "大于", "RMB", "150");
    rules.save("c", "OkCoin", "小于", "USD", "690");
    auto chart = shownChart();
    QTRY_VERIFY(!chart->view()->chartLayout().isEmpty());
    QList<ChartThreshold> thresholds = chart->view()->input().thresholds;
    std::sort(thresholds.begin(), thresholds.end(),
              [](const ChartThreshold &a, const ChartThreshold &b) { return a.price < b.price; });
    QCOMPARE(thresholds.size(), 2);
    // Dollars at the last point's rate, 6 yuan to the dollar.
    QCOMPARE(thresholds.at(0).price, 690.0 * 6);
    QVERIFY(thresholds.at(0).converted);
    QCOMPARE(thresholds.at(1).price, 4300.0);
    QCOMPARE(thresholds.at(1).label, "> ￥4300");
    // A rule removed goes from the chart at once.
    rules.remove("a");
    Q_EMIT m_notifier.rulesChanged();
    QCOMPARE(chart->view()->input().thresholds.size(), 1);
}

void TestPriceChartWindow::followsTheCurrency()
{
    auto chart = shownChart();
    QTRY_VERIFY(!chart->view()->chartLayout().isEmpty());
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    Q_EMIT m_notifier.currencyChanged();
    QCOMPARE(chart->view()->input().currency, DisplayCurrency::Usd);
    QCOMPARE(chart->summaryLabel()->text(), "最新 $710   最高 $710   最低 $700");
    m_store->setValue(SettingsKeys::PriceDecimals, 2);
    Q_EMIT m_notifier.decimalsChanged();
    QCOMPARE(chart->summaryLabel()->text(), "最新 $710.00   最高 $710.00   最低 $700.00");
    // Only the redraw: nothing asked again.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestPriceChartWindow::serverWithoutHistory()
{
    m_server->setResponder(LoopbackHttpServer::respond(404, "Not found"));
    auto chart = shownChart();
    QTRY_COMPARE(chart->view()->message(), HistoryClient::noHistoryText());
    QVERIFY(chart->view()->chartLayout().isEmpty());
    QVERIFY(chart->summaryLabel()->text().isEmpty());
}

void TestPriceChartWindow::rangeWithoutPrices()
{
    m_server->setResponder(LoopbackHttpServer::respond(
        200, HistoryFixtures::document({{"okcoin", PriceSeries()}}, kTo)));
    auto chart = shownChart();
    QTRY_COMPARE(chart->view()->message(), "这段时间没有行情");
    QVERIFY(chart->summaryLabel()->text().isEmpty());
}

// Offscreen, without reading any coordinates of the painter: the line in
// the colour of its rise, the threshold's dashes across the plot at its
// price, and the mouse's point.
void TestPriceChartWindow::paintsLineThresholdsAndHoveredPoint()
{
    AlertRuleStore(*m_store).save("a", "OkCoin", "大于", "RMB", "4230");
    auto chart = shownChart();
    QTRY_VERIFY(!chart->view()->chartLayout().isEmpty());
    PriceChartView *view = chart->view();
    const PriceChartLayout &layout = view->chartLayout();
    const QRectF plot = layout.plot();
    QCOMPARE(layout.thresholdLines().size(), 1);
    const int thresholdY = int(layout.thresholdLines().first().y);
    const QImage image = view->grab().toImage();
    // Dashed: more than a third of the plot's width.
    const int dashes = rowPixelsNear(image, thresholdY, int(plot.left()), int(plot.right()),
                                     PriceChartView::thresholdColor(true));
    QVERIFY2(dashes > plot.width() / 3, qPrintable(QString::number(dashes)));
    // Rose over the range: green, and none of the fall's red.
    QCOMPARE(PriceChartView::lineColor(layout), QColor(QRgb(0x2ECC71)));
    const QPoint last = layout.last()->at.toPoint();
    int green = 0;
    for (int y = int(plot.top()); y <= int(plot.bottom()); ++y) {
        green += rowPixelsNear(image, y, last.x() - 30, last.x(), QColor(QRgb(0x2ECC71)));
    }
    QVERIFY2(green > 10, qPrintable(QString::number(green)));

    // The mouse near the last point: it is the hovered one, and its time and
    // price are written above the plot.
    QMouseEvent move(QEvent::MouseMove, QPointF(last.x() - 2, plot.center().y()),
                     view->mapToGlobal(QPointF(last.x() - 2, plot.center().y())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QVERIFY(view->hovered());
    QCOMPARE(view->hovered()->time, kTo);
    QCOMPARE(view->pointText(*view->hovered()), layout.timeText(kTo) + QStringLiteral("  ￥4260"));
    const QImage hovered = view->grab().toImage();
    QVERIFY(hovered != image);
    // Off the plot: none.
    QMouseEvent away(QEvent::MouseMove, QPointF(1, 1), view->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &away);
    QVERIFY(!view->hovered());
}

QTEST_MAIN(TestPriceChartWindow)
#include "TestPriceChartWindow.moc"
