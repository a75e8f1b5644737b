#include "chart/PriceChartWindow.h"
#include "market/HistoryClient.h"
#include "popover/PopoverContent.h"
#include "preferences/GeneralPane.h"
#include "presentation/MarketTableModel.h"
#include "presentation/Sparkline.h"
#include "refresh/HistoryFeed.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/StatusItem.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"
#include "support/HistoryFixtures.h"
#include "support/LoopbackHttpServer.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr qint64 kTo = 1798934400;
// The popover's width with the design's six value columns.
constexpr int kDesignWidth = 116 + 6 * 74;

// Of the pixels of `image` within `rect`, those near `color` (an antialiased
// line of one pixel is half its colour where it falls between two).
int pixelsNear(const QImage &image, const QRect &rect, const QColor &color)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                100) {
                ++count;
            }
        }
    }
    return count;
}

MarketQuote fellTo(double usd)
{
    MarketQuote quote;
    quote.setPreLastPrice(Price::priceWithUsd(TickerValue(usd + 1), TickerValue((usd + 1) * 6)));
    quote.setLastPrice(Price::priceWithUsd(TickerValue(usd), TickerValue(usd * 6)));
    return quote;
}

} // namespace

// The popover's 走势 column: off by default with the width as it was, one
// column more when on, a sparkline per market, a click for the chart, and the
// presenter asking for history only while the column is on screen.
class TestTrendColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void generalPaneBox_data();
    void generalPaneBox();
    void widthGrowsOnlyWhenOn_data();
    void widthGrowsOnlyWhenOn();
    void clickAsksForTheChartOnlyWhenOn();
    void paintsTheSparklines();
    void presenterAsksOnlyWhileShown();
    void presenterSwitchesAtOnce();
    void serverWithoutHistory();
    void chartsFromThePresenter();

private:
    std::unique_ptr<TrayPresenter> startedManager();

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SettingsNotifier> m_notifier;
    std::unique_ptr<MarketFeed> m_feed;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<HistoryFeed> m_history;
};

void TestTrendColumn::init()
{
    QFile::remove(m_dir.filePath("settings.json"));
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    DefaultSettings::registerDefaults(*m_store);
    m_notifier = std::make_unique<SettingsNotifier>();
    m_feed = std::make_unique<MarketFeed>(
        *m_store, [](TickerClient::SuccessCallback, TickerClient::FailureCallback) {},
        AlertCheck::Deliver());
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    m_server->setResponder(LoopbackHttpServer::respond(
        200,
        HistoryFixtures::document({{"okcoin", HistoryFixtures::line(kTo, 3, 10, 700, 1)}}, kTo)));
    m_history = std::make_unique<HistoryFeed>([this] { return m_server->baseUrl(); });
}

void TestTrendColumn::cleanup()
{
    m_history.reset();
    m_server.reset();
    m_feed.reset();
    m_notifier.reset();
    m_store.reset();
}

std::unique_ptr<TrayPresenter> TestTrendColumn::startedManager()
{
    auto manager = std::make_unique<TrayPresenter>(*m_feed, *m_notifier, [] {
        return StatusItemPlacement{std::make_unique<FakeStatusItemHost>()};
    });
    manager->setHistoryFeed(m_history.get());
    manager->start();
    manager->statusItem()->setAnimated(false);
    return manager;
}

// The 走势 box: off by default (nothing stored, and a stored value of any
// other type than true reads off), stored in the file as a boolean at each
// click, said on the notifier.
void TestTrendColumn::generalPaneBox_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");

    QTest::newRow("nothing stored") << QVariant() << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("a text") << QVariant("true") << false;
    QTest::newRow("a number") << QVariant(1) << false;
}

void TestTrendColumn::generalPaneBox()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    if (stored.isValid()) {
        m_store->setValue(SettingsKeys::TrendColumn, stored);
    }
    QCOMPARE(UserSettings(*m_store).trendColumn(), checked);
    GeneralPane pane(*m_store, *m_notifier);
    pane.ensureLoaded();
    QCOMPARE(pane.trendButton()->isChecked(), checked);
    QSignalSpy said(m_notifier.get(), &SettingsNotifier::trendColumnChanged);
    pane.trendButton()->click();
    QCOMPARE(said.size(), 1);
    QFile file(m_dir.filePath("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject disk = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(disk.value(SettingsKeys::TrendColumn), QJsonValue(!checked));
    QCOMPARE(UserSettings(*m_store).trendColumn(), !checked);
}

void TestTrendColumn::widthGrowsOnlyWhenOn_data()
{
    QTest::addColumn<bool>("withOpen");
    QTest::addColumn<int>("width");
    QTest::newRow("the design's columns") << false << kDesignWidth;
    QTest::newRow("with the 24h column") << true << kDesignWidth + 74;
}

void TestTrendColumn::widthGrowsOnlyWhenOn()
{
    QFETCH(bool, withOpen);
    QFETCH(int, width);
    MarketTableModel model(*m_store);
    MarketQuote quote;
    if (withOpen) {
        quote.setOpenPrice(Price::priceWithUsd(TickerValue(700.0), TickerValue(4200.0)));
    }
    model.setRecords({{"okcoin", quote}});
    PopoverContent content(model);
    // Off: the width of before, both before and after the view is made.
    QCOMPARE(content.width(), width);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QCOMPARE(content.width(), width);
    model.setTrendShown(true);
    QCOMPARE(content.width(), width + PopoverContent::kTrendColumnWidth);
    QCOMPARE(content.tableView()->columnWidth(model.trendColumn()),
             PopoverContent::kTrendColumnWidth);
    model.setTrendShown(false);
    QCOMPARE(content.width(), width);
}

void TestTrendColumn::clickAsksForTheChartOnlyWhenOn()
{
    MarketTableModel model(*m_store);
    model.setRecords({{"okcoin", MarketQuote()}});
    PopoverContent content(model);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QSignalSpy asked(&content, &PopoverContent::chartRequested);
    QTableView *table = content.tableView();
    const auto click = [&](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(model.index(row, 1)).center());
    };
    const int okcoinRow = 7;
    QCOMPARE(model.keyForRow(okcoinRow), "okcoin");
    click(okcoinRow);
    QCOMPARE(asked.size(), 0);
    model.setTrendShown(true);
    click(okcoinRow);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toString(), "okcoin");
    // The header row is no market.
    click(0);
    QCOMPARE(asked.size(), 1);
}

// Offscreen: a line in the row's colour with its high and low marked where
// the day has a series, nothing where it has none.
void TestTrendColumn::paintsTheSparklines()
{
    m_store->setValue(SettingsKeys::Markets,
                      QVariantMap{{"btc", QStringList{"okcoin", "bitstamp"}}});
    MarketTableModel model(*m_store);
    model.setRecords({{"okcoin", fellTo(700)}, {"bitstamp", fellTo(690)}});
    model.setTrendShown(true);
    PriceSeries wave = HistoryFixtures::line(kTo, 360, 240, 700, 0);
    for (qsizetype i = 0; i < wave.size(); ++i) {
        wave.cny[i] = 4200 + 60 * std::sin(double(i) / 30);
    }
    model.setTrendSeries(PriceHistoryReply{"24h", kTo - 86400, kTo, 240, {{"okcoin", wave}}});
    PopoverContent content(model);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QTableView *table = content.tableView();
    const QImage image = table->viewport()->grab().toImage();
    const int column = model.trendColumn();
    const QRect drawn = table->visualRect(model.index(1, column)).adjusted(4, 1, -4, -1);
    const QRect empty = table->visualRect(model.index(2, column)).adjusted(4, 1, -4, -1);
    // The row fell: a red line, a green high mark.
    QVERIFY2(pixelsNear(image, drawn, Sparkline::lineColor(-1)) > 40, "no line");
    QVERIFY2(pixelsNear(image, drawn, Sparkline::highColor()) >= 4, "no high mark");
    QCOMPARE(pixelsNear(image, empty, QColor(QRgb(0x444444))), empty.width() * empty.height());
}

void TestTrendColumn::presenterAsksOnlyWhileShown()
{
    m_store->setValue(SettingsKeys::TrendColumn, true);
    auto manager = startedManager();
    QVERIFY(!m_history->isWanted());
    QCOMPARE(m_history->markets().size(), 12);
    manager->statusItem()->showPopover();
    QVERIFY(m_history->isWanted());
    QTRY_COMPARE(m_history->state(), HistoryFeed::State::Fetched);
    MarketTableModel *model = manager->popoverContent()->model();
    QTRY_VERIFY(model->trendSeriesForRow(7));
    QCOMPARE(model->trendSeries().to, kTo);
    manager->statusItem()->hidePopover();
    QVERIFY(!m_history->isWanted());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestTrendColumn::presenterSwitchesAtOnce()
{
    auto manager = startedManager();
    PopoverContent *content = manager->popoverContent();
    manager->statusItem()->showPopover();
    QTRY_VERIFY(content->isVisible());
    // Off by default: the popover asks no history.
    QVERIFY(!content->model()->showsTrend());
    QVERIFY(!m_history->isWanted());
    const int width = content->width();
    m_store->setValue(SettingsKeys::TrendColumn, true);
    Q_EMIT m_notifier->trendColumnChanged();
    QVERIFY(content->model()->showsTrend());
    QCOMPARE(content->width(), width + PopoverContent::kTrendColumnWidth);
    QVERIFY(m_history->isWanted());
    m_store->setValue(SettingsKeys::TrendColumn, false);
    Q_EMIT m_notifier->trendColumnChanged();
    QCOMPARE(content->width(), width);
    QVERIFY(!m_history->isWanted());
}

void TestTrendColumn::serverWithoutHistory()
{
    m_server->setResponder(LoopbackHttpServer::respond(404, "Not found"));
    m_store->setValue(SettingsKeys::TrendColumn, true);
    auto manager = startedManager();
    manager->statusItem()->showPopover();
    QTRY_COMPARE(m_history->state(), HistoryFeed::State::NoHistory);
    MarketTableModel *model = manager->popoverContent()->model();
    QCOMPARE(model->trendNote(), HistoryClient::noHistoryText());
    QVERIFY(model->trendSeries().markets.isEmpty());
    QCOMPARE(model->index(0, model->trendColumn()).data(Qt::ToolTipRole).toString(),
             HistoryClient::noHistoryText());
    // And once under the table, while the column is on.
    PopoverContent *content = manager->popoverContent();
    QVERIFY(content->noteLines().contains(HistoryClient::noHistoryText()));
    m_store->setValue(SettingsKeys::TrendColumn, false);
    Q_EMIT m_notifier->trendColumnChanged();
    QVERIFY(!content->noteLines().contains(HistoryClient::noHistoryText()));
}

void TestTrendColumn::chartsFromThePresenter()
{
    auto manager = startedManager();
    PriceChartWindow *chart = manager->showChart("okcoin");
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->marketKey(), "okcoin");
    // Asked again: the same window.
    QCOMPARE(manager->showChart("okcoin"), chart);
    QCOMPARE(manager->chart("okcoin"), chart);
    // Closed, it goes.
    QPointer<PriceChartWindow> closed(chart);
    chart->close();
    QTRY_VERIFY(!closed);
    QVERIFY(!manager->chart("okcoin"));
    // Without history, no chart.
    manager->setHistoryFeed(nullptr);
    QVERIFY(!manager->showChart("okcoin"));
}

QTEST_MAIN(TestTrendColumn)
#include "TestTrendColumn.moc"
