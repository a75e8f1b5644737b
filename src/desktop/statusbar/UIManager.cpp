#include "statusbar/UIManager.h"

#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "notifications/UserNotificationCenter.h"
#include "popover/TVXTrendViewController.h"
#include "presentation/Staleness.h"
#include "presentation/StatusText.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/StatusMenu.h"
#include "tray/StatusItemHostFactory.h"

UIManager &UIManager::sharedManager()
{
    // Never destroyed: its widgets must not outlive the application object
    // in a static destructor.
    static TVXAPIClient *client = new TVXAPIClient(TVXAPIClient::defaultBaseUrl());
    static MarketFeed *feed = new MarketFeed(
        SettingsStore::standard(), NotificationCenter::defaultCenter(),
        MarketFeed::fetchingFrom(*client), [](const QString &title, const QString &body) {
            // The sound is read when the alert goes out.
            UserNotificationCenter::shared().deliver(
                title, body, UserSettings(SettingsStore::standard()).alertSoundName());
        });
    static UIManager *manager = new UIManager(*feed, &StatusItemHostFactory::choose,
                                              &StatusItemHostFactory::createExtraTrayIcon);
    return *manager;
}

UIManager::UIManager(MarketFeed &feed, HostChooser chooseHost, ExtraHostMaker makeExtraHost,
                     QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_chooseHost(std::move(chooseHost))
    , m_makeExtraHost(std::move(makeExtraHost))
{
    NotificationCenter &center = m_feed.center();
    center.addObserver(this, NotificationNames::SetTimerInterval,
                       [this](const QVariant &) { m_feed.followStoredInterval(); });
    center.addObserver(this, NotificationNames::RefreshPrice,
                       [this](const QVariant &) { refreshStatusItemText(); });
    connect(&m_feed, &MarketFeed::snapshotChanged, this, &UIManager::showSnapshot);
    connect(&m_feed, &MarketFeed::staleChanged, this, &UIManager::showStaleness);
}

UIManager::~UIManager()
{
    m_feed.center().removeObserver(this);
    // The status item may hold the popover's content and the menu; let it go first.
    m_statusItemPopup.reset();
    m_statusMenu.reset();
    delete m_trendVC.data();
}

void UIManager::start()
{
    SettingsStore &store = m_feed.store();
    const QIcon image = StatusItemPopup::namedImage(QStringLiteral("statusItem"));
    const QIcon alternateImage = StatusItemPopup::namedImage(QStringLiteral("statusItem_selected"));
    m_trendVC = new TVXTrendViewController(store, m_feed.center());
    const StatusText status = StatusText::fromSettings(m_feed.records(), store);
    m_statusItemPopup = std::make_unique<StatusItemPopup>(
        m_trendVC.data(), image, alternateImage, status.text, status.color, m_chooseHost());
    m_statusMenu = std::make_unique<StatusMenu>(store, m_feed.center(), m_trendVC.data());
    m_statusItemPopup->setMenu(m_statusMenu->menu());

    UserSettings settings(store);
    if (!settings.refreshInterval()) {
        settings.setRefreshInterval(
            DefaultSettings::defaultValue(SettingsKeys::UserInterval).toDouble());
    }
    m_feed.start();
}

void UIManager::showSnapshot()
{
    if (!m_trendVC) {
        return;
    }
    m_trendVC->setData(m_feed.records());
    m_trendVC->setUpdateTime(m_feed.updateTime());
    refreshStatusItemText();
}

void UIManager::showStaleness()
{
    const bool stale = m_feed.isStale();
    const QDateTime since = m_feed.staleSince();
    if (m_trendVC) {
        m_trendVC->setStaleText(stale ? Staleness::staleText(since, m_feed.now()) : QString());
    }
    if (m_statusItemPopup) {
        m_statusItemPopup->setStale(stale, stale ? Staleness::sinceText(since) : QString());
    }
}

void UIManager::refreshStatusItemText()
{
    if (!m_statusItemPopup) {
        return;
    }
    const SettingsStore::Batch batch(m_feed.store());
    const UserSettings settings(m_feed.store());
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

TVXTrendViewController *UIManager::trendVC() const
{
    return m_trendVC.data();
}

QString UIManager::statusItemAgentName() const
{
    return UserSettings(m_feed.store()).statusItemAgent();
}

std::optional<DisplayCurrency> UIManager::statusCurrency() const
{
    return UserSettings(m_feed.store()).displayCurrency();
}

const TVXAgent *UIManager::statusItemAgent() const
{
    return StatusText::statusItemAgent(m_feed.records(), statusItemAgentName());
}

QString UIManager::statusItemAgentPrice() const
{
    return StatusText::statusItemAgentPrice(statusItemAgent(), statusCurrency(),
                                            UserSettings(m_feed.store()).priceDecimals());
}

QColor UIManager::statusItemColor() const
{
    return StatusText::statusItemColor(statusItemAgent());
}
