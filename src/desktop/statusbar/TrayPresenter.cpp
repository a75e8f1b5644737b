#include "statusbar/TrayPresenter.h"

#include "chart/PriceChartWindow.h"
#include "market/HistoryClient.h"
#include "market/MarketCatalogue.h"
#include "popover/PopoverContent.h"
#include "preferences/PreferencesWindow.h"
#include "presentation/MarketTableModel.h"
#include "presentation/StatusText.h"
#include "presentation/TableFooter.h"
#include "refresh/HistoryFeed.h"
#include "refresh/MarketFeed.h"
#include "refresh/Staleness.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/MarketChoiceHint.h"
#include "statusbar/StatusItem.h"
#include "statusbar/StatusMenu.h"
#include "statusbar/TrayIconOrder.h"

#include <QTimer>
#include <algorithm>

TrayPresenter::TrayPresenter(MarketFeed &feed, SettingsNotifier &notifier, HostChooser chooseHost,
                             ExtraHostMaker makeExtraHost, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_store(feed.store())
    , m_notifier(notifier)
    , m_chooseHost(std::move(chooseHost))
    , m_makeExtraHost(std::move(makeExtraHost))
{
    connect(&m_feed, &MarketFeed::snapshotChanged, this, &TrayPresenter::showSnapshot);
    connect(&m_feed, &MarketFeed::staleChanged, this, &TrayPresenter::showStaleness);
    connect(&m_feed, &MarketFeed::fetchFailed, this, &TrayPresenter::showFooter);
    connect(&m_notifier, &SettingsNotifier::currencyChanged, this, &TrayPresenter::switchCurrency);
    connect(&m_notifier, &SettingsNotifier::decimalsChanged, this, &TrayPresenter::switchDecimals);
    connect(&m_notifier, &SettingsNotifier::trayMarketChanged, this,
            &TrayPresenter::refreshStatusItemText);
    connect(&m_notifier, &SettingsNotifier::trendColumnChanged, this, &TrayPresenter::switchTrend);
}

TrayPresenter::~TrayPresenter()
{
    for (const QPointer<PriceChartWindow> &chart : std::as_const(m_charts)) {
        delete chart.data();
    }
    // The status item may hold the popover's content and the menu; let it go first.
    m_extraHosts.clear();
    m_statusItem.reset();
}

void TrayPresenter::start()
{
    const QIcon image = StatusItem::namedImage(QStringLiteral("statusItem"));
    const QIcon alternateImage = StatusItem::namedImage(QStringLiteral("statusItem_selected"));
    // The selection is read once; a new one shows after a relaunch.
    m_model = std::make_unique<MarketTableModel>(m_store);
    m_model->setRecords(m_feed.records());
    m_model->setTrendShown(UserSettings(m_store).trendColumn());
    m_model->setRate(m_feed.snapshot().rate);
    m_popoverContent = std::make_unique<PopoverContent>(*m_model);
    m_popoverContent->setUpdateTime(m_feed.updateTime());
    showFooter();
    connect(m_popoverContent.get(), &PopoverContent::preferencesRequested, this,
            &TrayPresenter::showPreferences);
    connect(m_popoverContent.get(), &PopoverContent::chartRequested, this,
            &TrayPresenter::showChart);
    connect(m_popoverContent.get(), &PopoverContent::shownChanged, this, [this](bool shown) {
        m_popoverShown = shown;
        updateHistoryWanted();
    });
    showHistory();
    const StatusText status = StatusText::fromSettings(m_feed.records(), m_store);
    m_statusItem = std::make_unique<StatusItem>(m_popoverContent.get(), image, alternateImage,
                                                status.text, status.color, m_chooseHost());
    showMarketChoiceHint(UserSettings(m_store).statusMarket());
    // Into the panel: one label or an icon per market, as the new host shows them.
    connect(m_statusItem.get(), &StatusItem::hostChanged, this,
            &TrayPresenter::refreshStatusItemText);
    m_statusMenu = std::make_unique<StatusMenu>(m_store, m_notifier);
    connect(m_statusMenu.get(), &StatusMenu::preferencesRequested, this,
            &TrayPresenter::showPreferences);
    // Opens the table, and leaves an open one open.
    connect(m_statusMenu.get(), &StatusMenu::tableRequested, m_statusItem.get(), [this] {
        if (!m_statusItem->isActive()) {
            m_statusItem->showPopover();
        }
    });
    m_statusItem->setMenu(m_statusMenu->menu());
}

void TrayPresenter::setHistoryFeed(HistoryFeed *history)
{
    if (m_history) {
        disconnect(m_history, nullptr, this, nullptr);
    }
    m_history = history;
    if (m_history) {
        connect(m_history, &HistoryFeed::dayChanged, this, &TrayPresenter::showHistory);
    }
    showHistory();
}

void TrayPresenter::switchTrend()
{
    if (m_model) {
        m_model->setTrendShown(UserSettings(m_store).trendColumn());
    }
    showHistory();
}

void TrayPresenter::showHistory()
{
    if (!m_model) {
        return;
    }
    if (!m_history) {
        m_model->setTrendSeries({});
        m_model->setTrendNote(QString());
        showFooter();
        return;
    }
    m_history->setMarkets(m_model->btcKeys() + m_model->ltcKeys());
    const bool none = m_history->state() == HistoryFeed::State::NoHistory;
    m_model->setTrendSeries(m_history->day());
    m_model->setTrendNote(none ? HistoryClient::noHistoryText() : QString());
    showFooter();
    updateHistoryWanted();
}

void TrayPresenter::updateHistoryWanted()
{
    if (m_history) {
        m_history->setWanted(m_model && m_model->showsTrend() && m_popoverShown);
    }
}

PriceChartWindow *TrayPresenter::showChart(const QString &marketKey)
{
    if (!m_history || marketKey.isEmpty()) {
        return nullptr;
    }
    QPointer<PriceChartWindow> &chart = m_charts[marketKey];
    if (!chart) {
        chart = new PriceChartWindow(marketKey, *m_history, m_store, m_notifier);
        chart->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The chart comes in front of the popover, which makes room for it.
    if (m_statusItem) {
        m_statusItem->hidePopover();
    }
    chart->showWindow();
    return chart;
}

PriceChartWindow *TrayPresenter::chart(const QString &marketKey) const
{
    return m_charts.value(marketKey).data();
}

void TrayPresenter::showPreferences()
{
    if (!m_preferences) {
        m_preferences = PreferencesWindow::createDefault(m_store, m_notifier, m_feed.alertCheck());
    }
    m_preferences->showWindow();
}

void TrayPresenter::showSnapshot()
{
    if (!m_model) {
        return;
    }
    m_model->setRecords(m_feed.records());
    m_model->setRate(m_feed.snapshot().rate);
    m_popoverContent->setUpdateTime(m_feed.updateTime());
    showFooter();
    refreshStatusItemText();
}

void TrayPresenter::setServerAddress(const QUrl &baseUrl)
{
    m_serverAddress = TableFooter::serverAddress(baseUrl);
    showFooter();
}

void TrayPresenter::setStartHint(const QString &hint)
{
    m_startHint = hint;
    showFooter();
}

void TrayPresenter::showFooter()
{
    if (!m_popoverContent) {
        return;
    }
    const TableFooter footer =
        TableFooter::of({m_feed.snapshot(), m_feed.hasSnapshot(), m_feed.failure(), m_serverAddress,
                         m_model->btcKeys() + m_model->ltcKeys(), m_model->currency()});
    QStringList lines = footer.lines(m_startHint);
    // The 走势 column of a server that keeps no history says so once, under
    // the table, besides each empty cell's tool tip.
    if (m_history && m_model->showsTrend() && m_history->state() == HistoryFeed::State::NoHistory) {
        lines.append(HistoryClient::noHistoryText());
    }
    m_popoverContent->setNoteLines(lines);
}

void TrayPresenter::showStaleness()
{
    if (!m_popoverContent) {
        return;
    }
    const bool stale = m_feed.isStale();
    const QDateTime since = m_feed.staleSince();
    m_popoverContent->setStaleText(stale ? Staleness::staleText(since, m_feed.now()) : QString());
    m_statusItem->setStale(stale, stale ? Staleness::sinceText(since) : QString());
}

void TrayPresenter::switchCurrency()
{
    if (m_model) {
        m_model->setCurrency(MarketTableModel::currencyFromSettings(m_store));
    }
    showFooter();
    refreshStatusItemText();
}

void TrayPresenter::switchDecimals()
{
    if (m_model) {
        m_model->setDecimals(UserSettings(m_store).priceDecimals());
    }
    refreshStatusItemText();
}

void TrayPresenter::refreshStatusItemText()
{
    if (!m_statusItem) {
        return;
    }
    const SettingsStore::Batch batch(m_store);
    const UserSettings settings(m_store);
    const QString marketKey = settings.statusMarket();
    const std::optional<DisplayCurrency> currency = settings.displayCurrency();
    const PriceDecimals decimals = settings.priceDecimals();
    showMarketChoiceHint(marketKey);
    const MarketQuote *market = StatusText::statusMarket(m_feed.records(), marketKey);
    const QString price = StatusText::statusMarketPrice(market, currency, decimals);
    const QColor color = StatusText::statusColor(market);

    m_statusItem->setPriceToolTip(StatusText::statusToolTip(market, currency, decimals));
    const QStringList extras =
        StatusBarLabel::extraMarkets(settings.extraStatusMarkets(), marketKey);
    if (extras.isEmpty()) {
        m_statusItem->host()->setSharedTextGuide(QString());
        refreshExtraHosts({});
        m_statusItem->setLabelRuns({});
        m_statusItem->refreshStatusItemText(price, color);
        return;
    }
    const QList<StatusBarLabel::Part> parts =
        StatusBarLabel::parts(m_feed.records(), marketKey, extras, currency, decimals);
    if (m_statusItem->host()->showsLabel()) {
        refreshExtraHosts({});
        // One label, each part in its own trend's colour where the host draws
        // it; elsewhere in the colour of its first market.
        QList<StatusColorRun> runs;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int separator = i + 1 < parts.size() ? int(StatusBarLabel::kSeparator.size()) : 0;
            runs.append({int(parts[i].text.size()) + separator, parts[i].color});
        }
        m_statusItem->setLabelRuns(runs);
        m_statusItem->refreshStatusItemText(parts.isEmpty() ? QString()
                                                            : StatusBarLabel::joined(parts),
                                            parts.isEmpty() ? color : parts.first().color);
        return;
    }
    // Square slots: the status market keeps its item, each other one gets an
    // icon; all in one size (the longest price's), and each named in its tool tip.
    QString guide;
    for (const StatusBarLabel::Part &part : parts) {
        if (part.price.size() > guide.size()) {
            guide = part.price;
        }
    }
    QList<StatusBarLabel::Part> others = parts;
    if (!others.isEmpty() && others.first().marketKey == marketKey) {
        m_statusItem->setPriceToolTip(MarketCatalogue::namesByKey().value(marketKey) + u' ' +
                                      StatusText::statusToolTip(market, currency, decimals));
        others.removeFirst();
    }
    m_statusItem->host()->setSharedTextGuide(others.isEmpty() ? QString() : guide);
    m_statusItem->setLabelRuns({});
    m_statusItem->refreshStatusItemText(price, color);
    refreshExtraHosts(others, guide);
    arrangeTrayIcons();
}

// Only the icon shows until a tray market is chosen: its tool tip says how.
void TrayPresenter::showMarketChoiceHint(const QString &marketKey)
{
    m_statusItem->setIconToolTip(MarketChoiceHint::isDue(marketKey) ? MarketChoiceHint::text()
                                                                    : QString());
}

void TrayPresenter::refreshExtraHosts(const QList<StatusBarLabel::Part> &parts,
                                      const QString &guide)
{
    while (m_extraHosts.size() > std::size_t(parts.size())) {
        m_docked.removeAll(m_extraHosts.back().get());
        m_extraHosts.pop_back();
        m_orderSettled = false;
    }
    while (m_makeExtraHost && m_extraHosts.size() < std::size_t(parts.size())) {
        std::unique_ptr<StatusItemHost> host = m_makeExtraHost();
        if (!host) {
            break;
        }
        // Every icon of ours opens the same popover.
        connect(host.get(), &StatusItemHost::clicked, m_statusItem.get(),
                &StatusItem::togglePopover);
        host->setMenu(m_statusMenu ? m_statusMenu->menu() : nullptr);
        m_extraHosts.push_back(std::move(host));
        m_orderSettled = false;
    }
    for (std::size_t i = 0; i < m_extraHosts.size(); ++i) {
        const StatusBarLabel::Part &part = parts.at(qsizetype(i));
        m_extraHosts[i]->setSharedTextGuide(guide);
        m_extraHosts[i]->setLabel(part.price, part.color, QFont());
        m_extraHosts[i]->setToolTip(part.text);
        if (!m_docked.contains(m_extraHosts[i].get())) {
            // Shown (handed to the tray) by its first label.
            m_docked.append(m_extraHosts[i].get());
        }
    }
    if (!m_orderSettled) {
        // The tray places new icons a moment after they come.
        m_arrangeTries = 0;
        QTimer::singleShot(kArrangeDelayMilliseconds, this, &TrayPresenter::arrangeTrayIcons);
    }
}

void TrayPresenter::arrangeTrayIcons()
{
    if (m_orderSettled || !m_statusItem || m_extraHosts.empty()) {
        return;
    }
    QList<StatusItemHost *> hosts{m_statusItem->host()};
    for (const auto &host : m_extraHosts) {
        hosts.append(host.get());
    }
    // The status item's host came before the extra icons unless it moved since.
    QList<const StatusItemHost *> docked = m_docked;
    if (!docked.contains(hosts.first())) {
        docked.prepend(hosts.first());
    }
    QList<QRect> placed;
    QList<int> dockOrder;
    for (StatusItemHost *host : std::as_const(hosts)) {
        placed.append(host->placedRect());
    }
    for (const StatusItemHost *host : std::as_const(docked)) {
        const auto at = std::find(hosts.cbegin(), hosts.cend(), host);
        if (at != hosts.cend()) {
            dockOrder.append(int(at - hosts.cbegin()));
        }
    }
    if (std::any_of(placed.cbegin(), placed.cend(), [](const QRect &r) { return r.isEmpty(); })) {
        // Not placed yet: a while later, and at every refresh.
        if (++m_arrangeTries < kArrangeTries) {
            QTimer::singleShot(kArrangeDelayMilliseconds, this, &TrayPresenter::arrangeTrayIcons);
        }
        return;
    }
    // Once: a tray that orders icons its own way is left to it.
    m_orderSettled = true;
    const QList<int> sequence = TrayIconOrder::redockSequence(placed, dockOrder);
    for (int index : sequence) {
        hosts.at(index)->dockAgain();
        docked.removeAll(hosts.at(index));
        docked.append(hosts.at(index));
    }
    m_docked = docked;
}

QString TrayPresenter::statusMarketKey() const
{
    return UserSettings(m_store).statusMarket();
}

std::optional<DisplayCurrency> TrayPresenter::statusCurrency() const
{
    return UserSettings(m_store).displayCurrency();
}

const MarketQuote *TrayPresenter::statusMarket() const
{
    return StatusText::statusMarket(m_feed.records(), statusMarketKey());
}

QString TrayPresenter::statusMarketPrice() const
{
    return StatusText::statusMarketPrice(statusMarket(), statusCurrency(),
                                         UserSettings(m_store).priceDecimals());
}

QColor TrayPresenter::statusColor() const
{
    return StatusText::statusColor(statusMarket());
}
