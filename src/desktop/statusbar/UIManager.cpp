#include "statusbar/UIManager.h"

#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "notifications/UserNotificationCenter.h"
#include "popover/TVXTrendViewController.h"
#include "presentation/StatusText.h"
#include "refresh/RefreshInterval.h"
#include "refresh/TickerRefresh.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/StatusItemPopup.h"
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
    static UIManager *manager = new UIManager(refresh, &StatusItemHostFactory::choose);
    return *manager;
}

UIManager::UIManager(TickerRefresh &refresh, HostChooser chooseHost, QObject *parent)
    : QObject(parent)
    , m_refresh(refresh)
    , m_chooseHost(std::move(chooseHost))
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
    // The status item may hold the popover's content; let it go first.
    m_statusItemPopup.reset();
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

    UserSettings settings(m_refresh.store());
    std::optional<double> seconds = settings.refreshInterval();
    if (!seconds) {
        seconds = DefaultSettings::defaultValue(SettingsKeys::UserInterval).toDouble();
        settings.setRefreshInterval(*seconds);
    }
    refreshMarketData();
    scheduleTimer(RefreshInterval::timerInterval(*seconds));
}

void UIManager::refreshMarketData()
{
    QPointer<UIManager> self(this);
    m_refresh.fetch([self](const TVXAgentMap &records, const TickerValue &updateTime) {
        if (!self || !self->m_trendVC) {
            return;
        }
        // The status text reads the records through the popover: hand them over first.
        self->m_trendVC->setData(records);
        self->m_trendVC->setUpdateTime(updateTime);
        self->refreshStatusItemText();
    });
}

void UIManager::refreshStatusItemText()
{
    if (m_statusItemPopup) {
        const UserSettings settings(m_refresh.store());
        m_statusItemPopup->setPriceToolTip(StatusText::statusItemToolTip(
            statusItemAgent(), statusCurrency(), settings.priceDecimals()));
        m_statusItemPopup->refreshStatusItemText(statusItemAgentPrice(), statusItemColor());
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
