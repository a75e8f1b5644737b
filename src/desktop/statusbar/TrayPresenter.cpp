#include "statusbar/TrayPresenter.h"

#include "popover/PopoverContent.h"
#include "preferences/PreferencesWindow.h"
#include "presentation/MarketTableModel.h"
#include "presentation/Staleness.h"
#include "presentation/StatusText.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/StatusItem.h"
#include "statusbar/StatusMenu.h"

UIManager::UIManager(MarketFeed &feed, SettingsNotifier &notifier, HostChooser chooseHost,
                     ExtraHostMaker makeExtraHost, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_store(feed.store())
    , m_notifier(notifier)
    , m_chooseHost(std::move(chooseHost))
    , m_makeExtraHost(std::move(makeExtraHost))
{
    connect(&m_feed, &MarketFeed::snapshotChanged, this, &UIManager::showSnapshot);
    connect(&m_feed, &MarketFeed::staleChanged, this, &UIManager::showStaleness);
    connect(&m_notifier, &SettingsNotifier::intervalChanged, &m_feed,
            &MarketFeed::followStoredInterval);
    connect(&m_notifier, &SettingsNotifier::currencyChanged, this, &UIManager::switchCurrency);
    connect(&m_notifier, &SettingsNotifier::decimalsChanged, this, &UIManager::switchDecimals);
    connect(&m_notifier, &SettingsNotifier::trayMarketChanged, this,
            &UIManager::refreshStatusItemText);
}

UIManager::~UIManager()
{
    // The status item may hold the popover's content and the menu; let it go first.
    m_extraHosts.clear();
    m_statusItemPopup.reset();
}

void UIManager::start()
{
    const QIcon image = StatusItemPopup::namedImage(QStringLiteral("statusItem"));
    const QIcon alternateImage = StatusItemPopup::namedImage(QStringLiteral("statusItem_selected"));
    // The selection is read once; a new one shows after a relaunch.
    m_model = std::make_unique<MarketTableModel>(m_store);
    m_model->setRecords(m_feed.records());
    m_trendVC = std::make_unique<TVXTrendViewController>(*m_model);
    m_trendVC->setUpdateTime(m_feed.updateTime());
    connect(m_trendVC.get(), &TVXTrendViewController::preferencesRequested, this,
            &UIManager::showPreferences);
    const StatusText status = StatusText::fromSettings(m_feed.records(), m_store);
    m_statusItemPopup = std::make_unique<StatusItemPopup>(
        m_trendVC.get(), image, alternateImage, status.text, status.color, m_chooseHost());
    m_statusMenu = std::make_unique<StatusMenu>(m_store, m_notifier);
    connect(m_statusMenu.get(), &StatusMenu::preferencesRequested, this,
            &UIManager::showPreferences);
    m_statusItemPopup->setMenu(m_statusMenu->menu());
}

void UIManager::showPreferences()
{
    if (!m_preferences) {
        m_preferences =
            PreferencesWindowController::createDefault(m_store, m_notifier, m_feed.alertCheck());
    }
    m_preferences->showWindow();
}

void UIManager::showSnapshot()
{
    if (!m_model) {
        return;
    }
    m_model->setRecords(m_feed.records());
    m_trendVC->setUpdateTime(m_feed.updateTime());
    refreshStatusItemText();
}

void UIManager::showStaleness()
{
    if (!m_trendVC) {
        return;
    }
    const bool stale = m_feed.isStale();
    const QDateTime since = m_feed.staleSince();
    m_trendVC->setStaleText(stale ? Staleness::staleText(since, m_feed.now()) : QString());
    m_statusItemPopup->setStale(stale, stale ? Staleness::sinceText(since) : QString());
}

void UIManager::switchCurrency()
{
    if (m_model) {
        m_model->setCurrency(MarketTableModel::currencyFromSettings(m_store));
    }
    refreshStatusItemText();
}

void UIManager::switchDecimals()
{
    if (m_model) {
        m_model->setDecimals(UserSettings(m_store).priceDecimals());
    }
    refreshStatusItemText();
}

void UIManager::refreshStatusItemText()
{
    if (!m_statusItemPopup) {
        return;
    }
    const SettingsStore::Batch batch(m_store);
    const UserSettings settings(m_store);
    const QString agentKey = settings.statusItemAgent();
    const std::optional<DisplayCurrency> currency = settings.displayCurrency();
    const PriceDecimals decimals = settings.priceDecimals();
    const TVXAgent *agent = StatusText::statusItemAgent(m_feed.records(), agentKey);
    const QString price = StatusText::statusItemAgentPrice(agent, currency, decimals);
    const QColor color = StatusText::statusItemColor(agent);

    m_statusItemPopup->setPriceToolTip(StatusText::statusItemToolTip(agent, currency, decimals));
    const QStringList extras =
        StatusBarLabel::extraMarkets(settings.statusItemExtraAgents(), agentKey);
    if (extras.isEmpty()) {
        refreshExtraHosts({});
        m_statusItemPopup->setLabelRuns({});
        m_statusItemPopup->refreshStatusItemText(price, color);
        return;
    }
    const QList<StatusBarLabel::Part> parts =
        StatusBarLabel::parts(m_feed.records(), agentKey, extras, currency, decimals);
    if (m_statusItemPopup->host()->showsLabel()) {
        refreshExtraHosts({});
        // One label, each part in its own trend's colour where the host draws
        // it; elsewhere in the colour of its first market.
        QList<StatusColorRun> runs;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int separator = i + 1 < parts.size() ? int(StatusBarLabel::kSeparator.size()) : 0;
            runs.append({int(parts[i].text.size()) + separator, parts[i].color});
        }
        m_statusItemPopup->setLabelRuns(runs);
        m_statusItemPopup->refreshStatusItemText(parts.isEmpty() ? QString()
                                                                 : StatusBarLabel::joined(parts),
                                                 parts.isEmpty() ? color : parts.first().color);
        return;
    }
    // Square slots: the status market keeps its item, each other one gets an icon.
    m_statusItemPopup->setLabelRuns({});
    m_statusItemPopup->refreshStatusItemText(price, color);
    QList<StatusBarLabel::Part> others = parts;
    if (!others.isEmpty() && others.first().agentKey == agentKey) {
        others.removeFirst();
    }
    refreshExtraHosts(others);
}

void UIManager::refreshExtraHosts(const QList<StatusBarLabel::Part> &parts)
{
    while (m_extraHosts.size() > std::size_t(parts.size())) {
        m_extraHosts.pop_back();
    }
    while (m_makeExtraHost && m_extraHosts.size() < std::size_t(parts.size())) {
        std::unique_ptr<StatusItemHost> host = m_makeExtraHost();
        if (!host) {
            break;
        }
        // Every icon of ours opens the same popover.
        connect(host.get(), &StatusItemHost::clicked, m_statusItemPopup.get(),
                &StatusItemPopup::mouseDown);
        host->setMenu(m_statusMenu ? m_statusMenu->menu() : nullptr);
        m_extraHosts.push_back(std::move(host));
    }
    for (std::size_t i = 0; i < m_extraHosts.size(); ++i) {
        const StatusBarLabel::Part &part = parts.at(qsizetype(i));
        m_extraHosts[i]->setLabel(part.price, part.color, QFont());
        m_extraHosts[i]->setToolTip(part.text);
    }
}

QString UIManager::statusItemAgentName() const
{
    return UserSettings(m_store).statusItemAgent();
}

std::optional<DisplayCurrency> UIManager::statusCurrency() const
{
    return UserSettings(m_store).displayCurrency();
}

const TVXAgent *UIManager::statusItemAgent() const
{
    return StatusText::statusItemAgent(m_feed.records(), statusItemAgentName());
}

QString UIManager::statusItemAgentPrice() const
{
    return StatusText::statusItemAgentPrice(statusItemAgent(), statusCurrency(),
                                            UserSettings(m_store).priceDecimals());
}

QColor UIManager::statusItemColor() const
{
    return StatusText::statusItemColor(statusItemAgent());
}
