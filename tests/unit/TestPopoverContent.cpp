#include "TarvexConfig.h"
#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "popover/PopoverContent.h"
#include "presentation/MarketTableModel.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackHttpServer.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class TestPopoverContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void readsSettingsWhenBuilt();
    void geometry_data();
    void geometry();
    void colours();
    void beforeAndAfterSnapshot();
    void updateTimeShowsMarkupAsText();
    void noteGrowsThePopover();
    void viewShowsWhatCameBeforeIt();
    void switchCurrencyRerenders();
    void changeColumnFollowsTheServer_data();
    void changeColumnFollowsTheServer();
    void switchDecimalsRerenders();
    void rowsAreNotSelectable();
    void settingAsksForThePreferences();
    void donationOpensPageAndStaysOpen();
    void quitEndsTheEventLoop();

private:
    std::unique_ptr<PopoverContent> makeController();

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<MarketTableModel> m_model;
};

void TestPopoverContent::init()
{
    QFile::remove(m_dir.filePath("settings.json"));
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    DefaultSettings::registerDefaults(*m_store);
}

void TestPopoverContent::cleanup()
{
    m_model.reset();
    m_store.reset();
}

std::unique_ptr<PopoverContent> TestPopoverContent::makeController()
{
    // The tray's presenter builds the model from the settings, once.
    m_model = std::make_unique<MarketTableModel>(*m_store);
    return std::make_unique<PopoverContent>(*m_model);
}

void TestPopoverContent::readsSettingsWhenBuilt()
{
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    m_store->setValue(SettingsKeys::Markets, QVariantMap{{"btc", QStringList{"okcoin"}}});
    auto vc = makeController();
    QCOMPARE(vc->model()->currency(), DisplayCurrency::Usd);
    QCOMPARE(vc->model()->btcKeys(), QStringList{"okcoin"});
    QVERIFY(vc->model()->ltcKeys().isEmpty());
    // The size it will have, before the view is made.
    QVERIFY(!vc->isFormBuilt());
    QCOMPARE(vc->height(), 84);
}

void TestPopoverContent::geometry_data()
{
    QTest::addColumn<QVariant>("markets");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("tableHeight");
    QTest::newRow("default selection") << QVariant() << 326 << 286;
    QTest::newRow("no markets") << QVariant(QVariantMap{{"btc", QStringList{}}}) << 62 << 22;
    QTest::newRow("all 19") << QVariant(QVariantMap{{"btc", MarketCatalogue::designMarketKeys()}})
                            << 480 << 440;
    QTest::newRow("all 25, the added six too")
        << QVariant(QVariantMap{{"btc", MarketCatalogue::marketKeys()}}) << 612 << 572;
}

void TestPopoverContent::geometry()
{
    QFETCH(QVariant, markets);
    QFETCH(int, height);
    QFETCH(int, tableHeight);
    if (markets.isValid()) {
        m_store->setValue(SettingsKeys::Markets, markets);
    }
    auto vc = makeController();
    m_model->setRecords({{"okcoin", MarketQuote()}});
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    QCOMPARE(vc->height(), height);
    QTableView *table = vc->tableView();
    QCOMPARE(table->height(), tableHeight);
    // The table ends 35 above the bottom edge and starts 5 below the top.
    QCOMPARE(table->geometry().top(), 5);
    QCOMPARE(vc->height() - (table->geometry().bottom() + 1), 35);
    QCOMPARE(table->rowHeight(0), 22);
    QVERIFY(table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
    // Every row is visible without scrolling.
    QCOMPARE(table->rowViewportPosition(table->model()->rowCount() - 1) + 22,
             table->viewport()->height());
    QLabel *label = vc->updateTimeLabel();
    const QRect labelRect(label->mapTo(vc.get(), QPoint(0, 0)), label->size());
    QVERIFY(labelRect.top() > table->geometry().bottom());
    QVERIFY(labelRect.bottom() < vc->height());
}

void TestPopoverContent::colours()
{
    auto vc = makeController();
    QCOMPARE(vc->palette().color(QPalette::Window).name(), "#444444");
    QCOMPARE(vc->tableView()->palette().color(QPalette::Base).name(), "#444444");
    QCOMPARE(vc->updateTimeLabel()->palette().color(QPalette::WindowText).name(), "#ecf0f1");
    QVERIFY(vc->autoFillBackground());
}

void TestPopoverContent::beforeAndAfterSnapshot()
{
    auto vc = makeController();
    QVERIFY(m_model->records().isEmpty());
    QCOMPARE(vc->tableView()->model()->rowCount(), 1);
    QCOMPARE(vc->updateTimeLabel()->text(), "最后更新于:暂无");
    QVERIFY(vc->updateTime().isAbsent());

    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("812.97", "5000"));
    m_model->setRecords({{"okcoin", market}, {"notshown", MarketQuote()}});
    vc->setUpdateTime(TickerValue("2013-12-18 10:00:01"));
    QCOMPARE(m_model->records().size(), 2);
    QCOMPARE(vc->tableView()->model()->rowCount(), 13);
    QCOMPARE(vc->updateTimeLabel()->text(), "最后更新于:2013-12-18 10:00:01");
    QCOMPARE(vc->updateTime(), TickerValue("2013-12-18 10:00:01"));
    const QAbstractItemModel *model = vc->tableView()->model();
    QCOMPARE(model->index(7, 0).data().toString(), "OkCoin");
    QCOMPARE(model->index(7, 1).data().toString(), "5000");

    // A new snapshot replaces the old one whole.
    m_model->setRecords({});
    QCOMPARE(model->rowCount(), 1);
}

void TestPopoverContent::updateTimeShowsMarkupAsText()
{
    auto vc = makeController();
    const QString hostile = "<b>x</b><br><font color=red size=7>BTC 1</font>"
                            "<img src=\"/usr/share/pixmaps/debian-logo.png\"><a href=\"x\">y</a>";
    vc->setUpdateTime(TickerValue(hostile));
    QLabel *label = vc->updateTimeLabel();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Drawn as rich text the tags would vanish, the <br> would add a line and
    // size=7 would tower over the row; as text it is one line, tags and all.
    const QFontMetrics metrics(label->font());
    const QSize hint = label->sizeHint();
    QVERIFY2(hint.width() >= metrics.horizontalAdvance(label->text()),
             qPrintable(QString::number(hint.width())));
    QVERIFY2(hint.height() < 2 * metrics.height(), qPrintable(QString::number(hint.height())));
}

// The view is made at the first show; what arrived before is shown then.
void TestPopoverContent::noteGrowsThePopover()
{
    auto vc = makeController();
    const int designHeight = PopoverContent::contentHeight(vc->model()->marketCount());
    // Told before the form is built, shown once it is: the server's words as typed.
    const QStringList lines{"无法从 http://127.0.0.1:8642/ 取得行情:<b>down</b>",
                            "systemctl --user start tarvex-tickerd.socket"};
    vc->setNoteLines(lines);
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    QLabel *note = vc->noteLabel();
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QCOMPARE(note->text(), lines.join('\n'));
    QVERIFY(note->isVisible());
    QVERIFY(note->height() >= 2 * note->fontMetrics().height());
    QCOMPARE(vc->height(), designHeight + note->heightForWidth(vc->width()));
    // Between the table and the band of the update time and the buttons.
    QVERIFY(note->geometry().top() >= vc->tableView()->geometry().bottom());
    QVERIFY(note->geometry().bottom() <= vc->updateTimeLabel()->parentWidget()->geometry().top());

    vc->setNoteLines({});
    QVERIFY(!note->isVisible());
    QCOMPARE(vc->height(), designHeight);
}

void TestPopoverContent::viewShowsWhatCameBeforeIt()
{
    auto vc = makeController();
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("812.97", "4950.1"));
    m_model->setRecords({{"okcoin", market}});
    vc->setUpdateTime(TickerValue("2013-12-18 10:00:01"));
    QVERIFY(!vc->isFormBuilt());
    QVERIFY(vc->findChildren<QWidget *>().isEmpty());

    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    QVERIFY(vc->isFormBuilt());
    QCOMPARE(vc->updateTimeLabel()->text(), QStringLiteral("最后更新于:2013-12-18 10:00:01"));
    const int row = vc->model()->btcKeys().indexOf("okcoin") + 1;
    QCOMPARE(vc->tableView()->model()->index(row, MarketTableModel::LastColumn).data().toString(),
             "4950");
}

void TestPopoverContent::switchCurrencyRerenders()
{
    auto vc = makeController();
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("812.97", "5000"));
    market.setPreLastPrice(Price::priceWithUsd("900", "4000"));
    m_model->setRecords({{"okcoin", market}});
    vc->setUpdateTime(TickerValue("t1"));
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    const QAbstractItemModel *model = vc->tableView()->model();
    QCOMPARE(model->index(0, 0).data().toString(), "市场(￥)");
    QCOMPARE(model->index(7, 1).data().toString(), "5000");
    QCOMPARE(model->index(7, 1).data(Qt::ForegroundRole).value<QColor>().name(), "#2ecc71");

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    m_model->setCurrency(DisplayCurrency::Usd);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), "市场($)");
    QCOMPARE(model->index(7, 1).data().toString(), "812");
    QCOMPARE(model->index(7, 1).data(Qt::ForegroundRole).value<QColor>().name(), "#e74c3c");
    // The update time and the rows stay.
    QCOMPARE(vc->updateTimeLabel()->text(), "最后更新于:t1");
    QCOMPARE(model->rowCount(), 13);
}

void TestPopoverContent::changeColumnFollowsTheServer_data()
{
    QTest::addColumn<bool>("withOpen");
    QTest::newRow("design's document: no 24h column") << false;
    QTest::newRow("the same with an opening price") << true;
}

// Fetched from a real server: the design's fixture, or the same document
// where OkCoin LTC's ticker also has "open".
void TestPopoverContent::changeColumnFollowsTheServer()
{
    QFETCH(bool, withOpen);
    QFile fixture(QStringLiteral(TARVEX_TEST_DATA "/tickers_rules.json"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QByteArray body = fixture.readAll();
    if (withOpen) {
        QJsonObject document = QJsonDocument::fromJson(body).object();
        QJsonArray tickers = document.value("tickers").toArray();
        QJsonObject ltc = tickers.at(0).toObject();
        QCOMPARE(ltc.value("exchange_alias"), QJsonValue("okcoin_ltc"));
        ltc.insert("open", QJsonObject{{"usd", 24.0}, {"cny", "142.4"}});
        tickers.replace(0, ltc);
        document.insert("tickers", tickers);
        body = QJsonDocument(document).toJson();
    }
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(200, body));
    TickerClient client(server.baseUrl());
    auto vc = makeController();
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    const int designWidth = vc->width();
    bool fetched = false;
    client.fetch(
        [&](const TickerSnapshot &snapshot) {
            m_model->setRecords(snapshot.records);
            fetched = true;
        },
        {});
    QTRY_VERIFY(fetched);

    const QAbstractItemModel *model = vc->tableView()->model();
    const int ltcRow = 10; // eight BTC markets, then BTC-E LTC, OkCoin LTC
    QCOMPARE(model->index(ltcRow, 0).data().toString(), "OkCoin LTC");
    QCOMPARE(model->columnCount(), withOpen ? 8 : 7);
    if (!withOpen) {
        QCOMPARE(vc->width(), designWidth);
        return;
    }
    QCOMPARE(model->index(0, 7).data().toString(), "24h");
    QCOMPARE(model->index(ltcRow, 7).data().toString(), "+5.2%");
    QCOMPARE(model->index(ltcRow, 7).data(Qt::ForegroundRole).value<QColor>().name(), "#2ecc71");
    // Markets without an opening price show no change, not 0; one the
    // server sends nothing for shows no number at all.
    QCOMPARE(model->index(2, 7).data().toString(), "");
    QCOMPARE(model->index(1, 7).data().toString(), "\u2014");
    QVERIFY(!vc->tableView()->isColumnHidden(7));
    QCOMPARE(vc->width(), designWidth + vc->tableView()->columnWidth(7));
}

void TestPopoverContent::switchDecimalsRerenders()
{
    auto vc = makeController();
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("812.97", "5000.129"));
    market.setVolume("1234.5");
    m_model->setRecords({{"okcoin", market}});
    const QAbstractItemModel *model = vc->tableView()->model();
    QCOMPARE(model->index(7, 1).data().toString(), "5000");

    m_model->setDecimals(PriceDecimals::fixed(4));
    QCOMPARE(model->index(7, 1).data().toString(), "5000.1290");
    QCOMPARE(model->index(7, 6).data().toString(), "1234");
    // The cells are as wide as a five-digit price with four places.
    const QString widest = vc->tableView()->fontMetrics().elidedText(
        "88888.8888", Qt::ElideRight, vc->tableView()->columnWidth(1) - 8);
    QCOMPARE(widest, "88888.8888");
}

void TestPopoverContent::rowsAreNotSelectable()
{
    auto vc = makeController();
    m_model->setRecords({{"okcoin", MarketQuote()}});
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    QTableView *table = vc->tableView();
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    const QRect cell = table->visualRect(table->model()->index(3, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!table->selectionModel()->hasSelection());
}

// Whoever shows the popover opens the preferences; the button only asks.
void TestPopoverContent::settingAsksForThePreferences()
{
    auto vc = makeController();
    QSignalSpy asked(vc.get(), &PopoverContent::preferencesRequested);
    vc->settingButton()->click();
    vc->settingButton()->click();
    QCOMPARE(asked.size(), 2);
}

void TestPopoverContent::donationOpensPageAndStaysOpen()
{
    UrlRecorder recorder;
    const QUrl page(QStringLiteral(TARVEX_DONATION_URL));
    QDesktopServices::setUrlHandler(page.scheme(), &recorder, "open");
    auto vc = makeController();
    vc->show();
    QVERIFY(QTest::qWaitForWindowExposed(vc.get()));
    vc->donationButton()->click();
    vc->donationButton()->click();
    QDesktopServices::unsetUrlHandler(page.scheme());
    QCOMPARE(recorder.urls, QList<QUrl>({page, page}));
    QVERIFY(vc->isVisible());
}

void TestPopoverContent::quitEndsTheEventLoop()
{
    auto vc = makeController();
    vc->show();
    QTimer::singleShot(0, vc->quitButton(), &QPushButton::click);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

QTEST_MAIN(TestPopoverContent)
#include "TestPopoverContent.moc"
