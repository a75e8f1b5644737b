#pragma once

#include <QObject>
#include <QTimer>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QSocketNotifier;

// libcurl's multi interface on the owner thread's Qt event loop: a socket
// notifier for each socket libcurl watches and one timer for the time-outs it
// asks for; no thread of its own. The multi handle keeps the connections its
// transfers leave open, for the next ones. A transfer that ended is handed to
// the owner outside any libcurl call, so the handler may add transfers, or
// destroy this object.
class CurlMulti : public QObject
{
    Q_OBJECT

public:
    using FinishHandler = std::function<void(CURL *easy, CURLcode result)>;

    // `mostIdle`: how many idle connections the cache keeps.
    CurlMulti(long mostIdle, FinishHandler onFinished, QObject *parent = nullptr);
    ~CurlMulti() override;

    // Starts `easy` as far as it goes without waiting, then from the event
    // loop; false when libcurl refused it.
    bool add(CURL *easy);
    void remove(CURL *easy);

private:
    struct Watch;

    static int onSocketChange(CURL *easy, curl_socket_t socket, int what, void *self,
                              void *socketData);
    static int onTimerChange(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    // What libcurl says has ended, kept until it is handed over.
    void takeFinished();
    void deliverFinished();

    CURLM *m_multi = nullptr;
    FinishHandler m_onFinished;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> m_watches;
    std::vector<std::pair<CURL *, CURLcode>> m_finished;
};
