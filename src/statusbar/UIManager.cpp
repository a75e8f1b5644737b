#include "statusbar/UIManager.h"

#include "app/NotificationNames.h"
#include "app/SettingsKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "popover/TVXTrendViewController.h"
#include "statusbar/RefreshInterval.h"
#include "statusbar/StatusItemHost.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/StatusText.h"

#include <QTimer>

UIManager &UIManager::sharedManager()
{
    // Never destroyed: its widgets must not outlive the application object
    // in a static destructor.
    static UIManager *manager =
        new UIManager(SettingsStore::standard(), NotificationCenter::defaultCenter(),
                      [](TVXAPIClient::SuccessCallback success) {
                          TVXAPIClient::sharedClient().getAllDataSuccess(std::move(success));
                      });
    return *manager;
}

UIManager::UIManager(SettingsStore &store, NotificationCenter &center, Fetcher fetcher,
                     QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_center(center)
    , m_fetcher(std::move(fetcher))
{
    m_center.addObserver(this, NotificationNames::SetTimerInterval,
                         [this](const QVariant &) { setTimerInterval(); });
    m_center.addObserver(this, NotificationNames::RefreshPrice,
                         [this](const QVariant &) { refreshStatusItemText(); });
}

UIManager::~UIManager()
{
    m_center.removeObserver(this);
    // The status item may hold the popover's content; let it go first.
    m_statusItemPopup.reset();
    delete m_trendVC.data();
}

void UIManager::start()
{
    const QIcon image = StatusItemPopup::namedImage(QStringLiteral("statusItem"));
    const QIcon alternateImage = StatusItemPopup::namedImage(QStringLiteral("statusItem_selected"));
    m_trendVC = new TVXTrendViewController(m_store, m_center);
    const StatusText status = StatusText::fromSettings(m_trendVC->data(), m_store);
    m_statusItemPopup = std::make_unique<StatusItemPopup>(m_trendVC.data(), image, alternateImage,
                                                          status.text, status.color);

    std::optional<double> seconds = RefreshInterval::storedSeconds(m_store);
    if (!seconds) {
        seconds = RefreshInterval::kDefaultSeconds;
        m_store.setValue(SettingsKeys::UserInterval, RefreshInterval::kDefaultSeconds);
        m_store.synchronize();
    }
    refreshMarketData();
    scheduleTimer(RefreshInterval::timerInterval(*seconds));
}

void UIManager::refreshMarketData()
{
    if (!m_fetcher) {
        return;
    }
    QPointer<UIManager> self(this);
    m_fetcher([self](const TVXAgentMap &records, const TickerValue &updateTime) {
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
        m_statusItemPopup->refreshStatusItemText(statusItemAgentPrice(), statusItemColor());
    }
}

void UIManager::setTimerInterval()
{
    const std::optional<double> seconds = RefreshInterval::storedSeconds(m_store);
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

QVariant UIManager::statusItemAgentName() const
{
    return m_store.value(SettingsKeys::DefaultStatusItemAgent);
}

QVariant UIManager::statusCurrency() const
{
    return m_store.value(SettingsKeys::DefaultCurrency);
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
    return StatusText::statusItemAgentPrice(statusItemAgent(), statusCurrency());
}

QColor UIManager::statusItemColor() const
{
    return StatusText::statusItemColor(statusItemAgent());
}
