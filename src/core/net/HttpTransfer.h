#pragma once

#include "net/HttpClient.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <chrono>
#include <curl/curl.h>
#include <memory>

// One GET of HttpClient on one libcurl easy handle, from get() to its
// handler, across the hops it takes (same-origin redirects, one retry on a
// fresh connection). libcurl frames each reply; this holds the client's
// limits on it as it arrives (head size, announced and received body size),
// keeps what the client reads of it, and words every way it can fail.
class HttpTransfer
{
public:
    struct Hop
    {
        QByteArray url;                      // absolute, checked by the client
        std::shared_ptr<CURLU> parsed;       // the same, as libcurl parsed it
        std::shared_ptr<curl_slist> headers; // every request header, in order
        QByteArray socketPath;               // a unix domain socket instead of TCP
        bool freshConnection = false;        // no kept connection, for the retry
    };

    HttpTransfer(CURL *easy, HttpClient::SuccessHandler onSuccess,
                 HttpClient::FailureHandler onFailure, std::chrono::milliseconds deadline,
                 qint64 bodyLimit);
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    CURL *easy() const { return m_easy; }
    // The address of the current hop.
    QByteArray url() const { return m_url; }
    std::shared_ptr<CURLU> parsedUrl() const { return m_parsedUrl; }

    // Sets up a new handle with what every request of a client has in common;
    // it keeps that from one request to the next (the handle is never reset),
    // so that a request sets only what is its own.
    static void configure(CURL *easy, const QByteArray &socketPath);
    // Sets the handle up for the next hop, within what is left of the deadline.
    void prepare(const Hop &hop);
    // The transfer leaves its handle, which keeps no pointer into it.
    void detach();

    // After libcurl ended the hop.
    int status() const;
    QByteArray reason() const { return m_reason; }
    // The first field of that name in the last reply, or a null array.
    QByteArray header(const char *name) const;
    // Where a redirect points, resolved by libcurl; null when there is no Location.
    QByteArray redirectTarget() const;
    QByteArray takeBody();
    // Whether the final head came whole: libcurl takes a head cut short by
    // the close for a reply without a body.
    bool headComplete() const { return m_headComplete; }
    // The hop was stopped before its request went out on a second kept connection.
    bool stoppedOnAKeptConnection() const { return m_refusal == Refusal::KeptConnection; }
    // libcurl asked a request of this handle again by itself. It counts those
    // retries for the handle's whole life (only curl_easy_reset sets the count
    // back), and past five every retry fails ("Connection died, tried 5 times").
    bool handleRetried() const { return m_handleRetried; }
    // Never empty, and it names the address.
    QString describeFailure(CURLcode result) const;
    // The hop's address as people read it, for the failure texts.
    QString urlText() const;

    int redirects = 0;
    bool retried = false; // in the current hop
    HttpClient::SuccessHandler onSuccess;
    HttpClient::FailureHandler onFailure;

private:
    enum class Refusal
    {
        None,
        HeadTooLarge,
        AnnouncedTooLarge,
        BodyTooLarge,
        ConflictingLength,
        LengthBesideChunked,
        KeptConnection
    };

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static int onSocketOpened(void *self, curl_socket_t socket, curlsocktype purpose);
    static int onRequestReady(void *self, char *, char *, int, int);
    // What libcurl hands each callback (and CURLINFO_PRIVATE): the transfer, or nothing.
    static void handCallbacksTo(CURL *easy, HttpTransfer *transfer);
    bool headAccepted();
    QString describeCurlFailure(CURLcode result) const;

    CURL *m_easy;
    QDeadlineTimer m_deadline;
    std::chrono::milliseconds m_deadlineLength;
    qint64 m_bodyLimit;

    QByteArray m_url;
    std::shared_ptr<CURLU> m_parsedUrl;
    QByteArray m_socketPath;
    std::shared_ptr<curl_slist> m_headers;
    char m_errorText[CURL_ERROR_SIZE] = {};
    Refusal m_refusal = Refusal::None;
    qint64 m_headBytes = 0;
    bool m_headComplete = false;
    QByteArray m_reason;
    qint64 m_announced = -1;
    qint64 m_received = 0;
    // With a known length the body goes into one array made to measure; without
    // one it is kept as the pieces read (growing one array leaves its outgrown
    // copies behind) and joined once.
    QByteArray m_body;
    QList<QByteArray> m_pieces;
    int m_attempts = 0;
    bool m_handleRetried = false; // in any hop
    int m_socketsOpened = 0;
    int m_socketsAtLastAttempt = 0;
};
