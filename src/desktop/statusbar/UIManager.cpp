#include "statusbar/UIManager.h"

#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "notifications/UserNotificationCenter.h"
#include "popover/TVXTrendViewController.h"
#include "presentation/Staleness.h"
#include "presentation/StatusText.h"
#include "refresh/RefreshInterval.h"
#include "refresh/TickerRefresh.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/MarketChoiceHint.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/StatusMenu.h"
#include "tray/StatusItemHostFactory.h"

#include <QTimer>

UIManager &UIManager::sharedManager()
{
    // Never destroyed: its widgets must not outlive the application object
    // in a static destructor.
    static TickerRefresh refresh(SettingsStore::standard(), NotificationCenter::defaultCenter(),
                                 TickerRefresh::clientFetcher(TVXAPIClient::sharedClient()),
                                 [](const QString &title, const QString &body) {
                                     // The sound is read when the alert goes out.
                                     UserNotificationCenter::shared().deliver(
                                         title, body,
                                         UserSettings(SettingsStore::standard()).alertSoundName());
                                 });
    static UIManager *manager = new UIManager(refresh, &StatusItemHostFactory::choose,
                                              &StatusItemHostFactory::createExtraTrayIcon);
    return *manager;
}

UIManager::UIManager(TickerRefresh &refresh, HostChooser chooseHost, ExtraHostMaker makeExtraHost,
                     QObject *parent)
    : QObject(parent)
    , m_refresh(refresh)
    , m_chooseHost(std::move(chooseHost))
    , m_makeExtraHost(std::move(makeExtraHost))
{
    NotificationCenter &center = m_refresh.center();
    center.addObserver(this, NotificationNames::SetTimerInterval,
                       [this](const QVariant &) { setTimerInterval(); });
    center.addObserver(this, NotificationNames::RefreshPrice,
                       [this](const QVariant &) { refreshStatusItemText(); });
}

UIManager::~UIManager()
{
    m_refresh.center().removeObserver(this);
    // The status item may hold the popover's content and the menu; let it go first.
    m_statusItemPopup.reset();
    m_statusMenu.reset();
    delete m_trendVC.data();
}

void UIManager::start()
{
    const QIcon image = StatusItemPopup::namedImage(QStringLiteral("statusItem"));
    const QIcon alternateImage = StatusItemPopup::namedImage(QStringLiteral("statusItem_selected"));
    m_trendVC = new TVXTrendViewController(m_refresh);
    const StatusText status = StatusText::fromSettings(m_trendVC->data(), m_refresh.store());
    m_statusItemPopup = std::make_unique<StatusItemPopup>(
        m_trendVC.data(), image, alternateImage, status.text, status.color, m_chooseHost());
    showMarketChoiceHint(UserSettings(m_refresh.store()).statusItemAgent());
    m_statusMenu = std::make_unique<StatusMenu>(m_refresh, m_trendVC.data());
    m_statusItemPopup->setMenu(m_statusMenu->menu());

    UserSettings settings(m_refresh.store());
    std::optional<double> seconds = settings.refreshInterval();
    if (!seconds) {
        seconds = DefaultSettings::defaultValue(SettingsKeys::UserInterval).toDouble();
        settings.setRefreshInterval(*seconds);
    }
    m_lastSuccess = m_clock();
    refreshMarketData();
    scheduleTimer(RefreshInterval::timerInterval(*seconds));
}

void UIManager::refreshMarketData()
{
    const SettingsStore::Batch batch(m_refresh.store());
    updateStaleness();
    QPointer<UIManager> self(this);
    m_refresh.fetch([self](const TVXAgentMap &records, const TickerValue &updateTime) {
        if (!self || !self->m_trendVC) {
            return;
        }
        const SettingsStore::Batch batch(self->m_refresh.store());
        // The status text reads the records through the popover: hand them over first.
        self->m_trendVC->setData(records);
        self->m_trendVC->setUpdateTime(updateTime);
        self->m_lastSuccess = self->m_clock();
        self->updateStaleness();
        self->refreshStatusItemText();
    });
}

void UIManager::refreshStatusItemText()
{
    if (!m_statusItemPopup) {
        return;
    }
    const SettingsStore::Batch batch(m_refresh.store());
    const UserSettings settings(m_refresh.store());
    const QString agentKey = settings.statusItemAgent();
    const std::optional<DisplayCurrency> currency = settings.displayCurrency();
    const PriceDecimals decimals = settings.priceDecimals();
    showMarketChoiceHint(agentKey);
    const TVXAgent *agent =
        m_trendVC ? StatusText::statusItemAgent(m_trendVC->data(), agentKey) : nullptr;
    const QString price = StatusText::statusItemAgentPrice(agent, currency, decimals);
    const QColor color = StatusText::statusItemColor(agent);

    m_statusItemPopup->setPriceToolTip(StatusText::statusItemToolTip(agent, currency, decimals));
    const QStringList extras =
        StatusBarLabel::extraMarkets(settings.statusItemExtraAgents(), agentKey);
    if (extras.isEmpty() || !m_trendVC) {
        refreshExtraHosts({});
        m_statusItemPopup->setLabelRuns({});
        m_statusItemPopup->refreshStatusItemText(price, color);
        return;
    }
    const QList<StatusBarLabel::Part> parts =
        StatusBarLabel::parts(m_trendVC->data(), agentKey, extras, currency, decimals);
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

// Only the icon shows until a tray market is chosen: its tool tip says how.
void UIManager::showMarketChoiceHint(const QString &agentKey)
{
    m_statusItemPopup->setIconToolTip(MarketChoiceHint::isDue(agentKey) ? MarketChoiceHint::text()
                                                                        : QString());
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

void UIManager::updateStaleness()
{
    const double seconds =
        RefreshInterval::timerInterval(UserSettings(m_refresh.store())
                                           .refreshInterval()
                                           .value_or(RefreshInterval::kDefaultSeconds))
            .count() /
        1000.0;
    const QDateTime now = m_clock();
    bool stale = Staleness::isStale(m_lastSuccess, now, seconds);
    QDateTime since = m_lastSuccess;
    // The server may say the status market's values are old by themselves.
    const TVXAgent *agent = statusItemAgent();
    if (!stale && agent && !agent->age().isAbsent()) {
        const double age = agent->age().doubleValue();
        const auto staleAge =
            Staleness::staleAge(std::chrono::milliseconds(qint64(seconds * 1000)));
        if (age > double(staleAge.count())) {
            stale = true;
            since = now.addSecs(-qint64(age));
        }
    }
    if (m_trendVC) {
        m_trendVC->setStaleText(stale ? Staleness::staleText(since, now) : QString());
    }
    if (stale == m_stale && !stale) {
        return;
    }
    m_stale = stale;
    if (m_statusItemPopup) {
        m_statusItemPopup->setStale(stale, stale ? Staleness::sinceText(since) : QString());
    }
}

void UIManager::setTimerInterval()
{
    const std::optional<double> seconds = UserSettings(m_refresh.store()).refreshInterval();
    if (!seconds) {
        return;
    }
    scheduleTimer(RefreshInterval::timerInterval(*seconds));
}

void UIManager::scheduleTimer(std::chrono::milliseconds interval)
{
    delete m_refreshTimer;
    m_refreshTimer = new QTimer(this);
    // Whole seconds are precise enough for a price ticker, and let the
    // system batch our wake-ups with others'.
    m_refreshTimer->setTimerType(Qt::VeryCoarseTimer);
    m_refreshTimer->setInterval(interval);
    connect(m_refreshTimer, &QTimer::timeout, this, &UIManager::refreshMarketData);
    m_refreshTimer->start();
}

TVXTrendViewController *UIManager::trendVC() const
{
    return m_trendVC.data();
}

QString UIManager::statusItemAgentName() const
{
    return UserSettings(m_refresh.store()).statusItemAgent();
}

std::optional<DisplayCurrency> UIManager::statusCurrency() const
{
    return UserSettings(m_refresh.store()).displayCurrency();
}

const TVXAgent *UIManager::statusItemAgent() const
{
    if (!m_trendVC) {
        return nullptr;
    }
    return StatusText::statusItemAgent(m_trendVC->data(), statusItemAgentName());
}

QString UIManager::statusItemAgentPrice() const
{
    return StatusText::statusItemAgentPrice(statusItemAgent(), statusCurrency(),
                                            UserSettings(m_refresh.store()).priceDecimals());
}

QColor UIManager::statusItemColor() const
{
    return StatusText::statusItemColor(statusItemAgent());
}
