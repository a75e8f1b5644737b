#include "net/CurlMulti.h"

#include <QPointer>
#include <QSocketNotifier>
#include <mutex>
#include <utility>
#include <vector>

struct CurlMulti::Watch
{
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
    bool idle = false; // libcurl no longer watches the socket
};

namespace {

constexpr std::size_t kMostKeptWatches = 16;

} // namespace

CurlMulti::CurlMulti(long mostIdle, FinishHandler onFinished, QObject *parent)
    : QObject(parent)
    , m_onFinished(std::move(onFinished))
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocketChange);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimerChange);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, mostIdle);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    m_timer.stop();
    // Closes the kept connections; libcurl still reports their sockets gone.
    curl_multi_cleanup(m_multi);
    m_watches.clear();
}

bool CurlMulti::add(CURL *easy)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        return false;
    }
    // As far as it goes without waiting: the request is on its way before
    // the caller goes on. Whatever ended already is handed over from the
    // event loop, never inside this call.
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    takeFinished();
    if (!m_finished.empty()) {
        m_timer.start(0);
    }
    return true;
}

void CurlMulti::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocketChange(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (what == CURL_POLL_REMOVE) {
        multi->unwatch(socket);
    } else {
        multi->watch(socket, what);
    }
    return 0;
}

int CurlMulti::onTimerChange(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (timeoutMs < 0) {
        multi->m_timer.stop();
    } else {
        // Even for 0: libcurl must not be called again from inside its callback.
        multi->m_timer.start(int(qMin(timeoutMs, long(INT_MAX))));
    }
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    std::unique_ptr<Watch> &watch = m_watches[socket];
    if (!watch) {
        watch = std::make_unique<Watch>();
    }
    watch->idle = false;
    const auto arm = [this, socket](std::unique_ptr<QSocketNotifier> &notifier,
                                    QSocketNotifier::Type type, int event, bool wanted) {
        if (!wanted) {
            if (notifier) {
                notifier->setEnabled(false);
            }
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            connect(notifier.get(), &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(true);
    };
    arm(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
    arm(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void CurlMulti::unwatch(curl_socket_t socket)
{
    // Its notifiers may be the ones whose signal is running: Qt allows
    // switching them off there. They are kept, off, for the socket's next
    // transfer, most often the kept connection's at the next refresh;
    // making them again costs more than the transfer's own bookkeeping.
    // Whatever socket later has the same number uses them. A kept
    // connection's socket cannot stay watched between transfers: the
    // server's closing it would wake us for nothing until the next one.
    const auto found = m_watches.find(socket);
    if (found == m_watches.end()) {
        return;
    }
    for (QSocketNotifier *notifier : {found->second->read.get(), found->second->write.get()}) {
        if (notifier) {
            notifier->setEnabled(false);
        }
    }
    found->second->idle = true;
    // Socket numbers are reused lowest first, so few are ever kept; past a
    // handful, those switched off go.
    if (m_watches.size() > kMostKeptWatches) {
        std::erase_if(m_watches, [socket](const auto &entry) {
            return entry.second->idle && entry.first != socket;
        });
    }
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    deliverFinished();
}

void CurlMulti::takeFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            m_finished.emplace_back(message->easy_handle, message->data.result);
        }
    }
}

void CurlMulti::deliverFinished()
{
    takeFinished();
    const std::vector<std::pair<CURL *, CURLcode>> finished = std::exchange(m_finished, {});
    for (const auto &[easy, result] : finished) {
        curl_multi_remove_handle(m_multi, easy);
    }
    // A handler may destroy us, and with us the transfers not yet handed over.
    const QPointer<CurlMulti> alive(this);
    for (const auto &[easy, result] : finished) {
        m_onFinished(easy, result);
        if (!alive) {
            return;
        }
    }
}
