#include "TickerServer.h"

#include "ConnectionGate.h"
#include "ListeningSocket.h"
#include "TarvexConfig.h"
#include "history/HistoryEndpoint.h"
#include "net/ZlibCodec.h"
#include "time/LocalTime.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUrl>
#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <microhttpd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr auto kJson = "application/json; charset=utf-8";
constexpr auto kText = "text/plain; charset=utf-8";
// Descriptors kept back from connections for everything else the process opens.
constexpr int kReservedDescriptors = 64;
// Connections over the limit that are still let in, to have their request answered 503.
constexpr int kOverLimitConnections = 256;
// A history document is mostly digits, and up to megabytes: zlib's fastest
// level makes it six times faster than the default for a tenth more bytes.
constexpr int kHistoryGzipLevel = 1;
// How long a cache may keep serving an answer while its origin fails.
constexpr int kStaleIfErrorSeconds = 300;
// libmicrohttpd's own memory per connection: room for a full request head and
// our response head; a longer head is refused by libmicrohttpd itself.
constexpr size_t kConnectionMemory = 48 * 1024;

// Where a request stands: head accepted, or answer queued.
char g_accepted;
char g_answered;

QByteArray methodName(const char *method)
{
    static const char *const known[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
    for (const char *name : known) {
        if (std::strcmp(method, name) == 0) {
            return name;
        }
    }
    return "OTHER";
}

// The path as a log may show it: control characters and non-ASCII bytes
// escaped, so that a request cannot forge log lines.
QString printablePath(const char *url)
{
    constexpr qsizetype kShown = 200;
    QByteArray printable;
    const QByteArrayView path(url);
    for (const char c : path.first(std::min(path.size(), kShown))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
            printable += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            printable += c;
        }
    }
    if (path.size() > kShown) {
        printable += "...";
    }
    return QString::fromLatin1(printable);
}

QByteArray header(MHD_Connection *connection, const char *name)
{
    return QByteArray(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name));
}

bool hasBody(MHD_Connection *connection)
{
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding") != nullptr) {
        return true;
    }
    const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
    if (length == nullptr) {
        return false;
    }
    bool ok = false;
    return QByteArray(length).trimmed().toULongLong(&ok) != 0 || !ok;
}

quint64 gateId(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? quint64(reinterpret_cast<quintptr>(info->socket_context)) : 0;
}

MHD_Result collectParameter(void *list, MHD_ValueKind, const char *name, const char *value)
{
    static_cast<QList<QPair<QByteArray, QByteArray>> *>(list)->append(
        {QByteArray(name), QByteArray(value != nullptr ? value : "")});
    return MHD_YES;
}

int queue(MHD_Connection *connection, int status, MHD_Response *response)
{
    return MHD_queue_response(connection, unsigned(status), response) == MHD_YES;
}

// Error answers end the connection: a client that erred once may err again.
int queueText(MHD_Connection *connection, int status, const char *text,
              std::initializer_list<std::pair<const char *, const char *>> headers = {},
              MHD_ResponseMemoryMode memory = MHD_RESPMEM_PERSISTENT)
{
    MHD_Response *response =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char *>(text), memory);
    if (response == nullptr) {
        return false;
    }
    MHD_add_response_header(response, "Content-Type", kText);
    MHD_add_response_header(response, "Connection", "close");
    for (const auto &[name, value] : headers) {
        MHD_add_response_header(response, name, value);
    }
    const int queued = queue(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

} // namespace

// One encoding of one document, ready to be queued any number of times.
struct TickerServer::Representation
{
    MHD_Response *ok = nullptr;
    MHD_Response *notModified = nullptr;
    QByteArray etag;
    qsizetype bodySize = 0;
    bool gzip = false;

    Representation() = default;
    Representation(const Representation &) = delete;
    Representation &operator=(const Representation &) = delete;
    ~Representation()
    {
        // Responses still being sent hold references of their own.
        if (ok != nullptr) {
            MHD_destroy_response(ok);
        }
        if (notModified != nullptr) {
            MHD_destroy_response(notModified);
        }
    }
};

struct TickerServer::CachedDocument
{
    quint64 version = 0;
    std::shared_ptr<const Representation> identity;
    std::shared_ptr<const Representation> gzip;
};

// The history answers made since the history last changed, by query and encoding.
struct TickerServer::CachedHistory
{
    // A copy is up to a few MB: the cache starts again past either bound, so
    // that many different queries cannot hold more than this.
    static constexpr qsizetype kMostEntries = 64;
    static constexpr qsizetype kMostBytes = 32 * 1024 * 1024;
    quint64 version = 0;
    qsizetype bytes = 0;
    QHash<QByteArray, std::shared_ptr<const Representation>> entries;
};

struct TickerServer::Callbacks
{
    static MHD_Result access(void *self, MHD_Connection *connection, const char *url,
                             const char *method, const char *, const char *, size_t *uploadDataSize,
                             void **requestContext)
    {
        auto *server = static_cast<TickerServer *>(self);
        // First call: the head alone. A refusal is queued at once, which also
        // ends the connection; an answer waits for the (empty) request to end,
        // or libmicrohttpd would not keep the connection alive.
        if (*requestContext == nullptr) {
            *requestContext = &g_accepted;
            const int refused = server->refuse(connection, url, method);
            if (refused >= 0) {
                *requestContext = &g_answered;
                return refused ? MHD_YES : MHD_NO;
            }
            return MHD_YES;
        }
        if (*uploadDataSize != 0) {
            *uploadDataSize = 0; // a body we already refused
            return MHD_YES;
        }
        if (*requestContext != &g_accepted) {
            return MHD_YES;
        }
        *requestContext = &g_answered;
        return server->serve(connection, url, method) ? MHD_YES : MHD_NO;
    }

    static void connection(void *self, MHD_Connection *connection, void **socketContext,
                           MHD_ConnectionNotificationCode code)
    {
        ConnectionGate &gate = *static_cast<TickerServer *>(self)->m_gate;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo *info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const quint64 id = info != nullptr ? gate.connectionStarted(info->connect_fd) : 0;
            *socketContext = reinterpret_cast<void *>(quintptr(id));
        } else {
            gate.connectionClosed(quint64(reinterpret_cast<quintptr>(*socketContext)));
        }
    }

    static void completed(void *self, MHD_Connection *connection, void **,
                          MHD_RequestTerminationCode)
    {
        static_cast<TickerServer *>(self)->m_gate->requestFinished(gateId(connection));
    }
};

TickerServer::TickerServer(TickerDocumentSource &source, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_historyEpoch(QByteArray::number(QRandomGenerator::global()->generate64(), 36))
{}

TickerServer::~TickerServer()
{
    stop();
}

quint16 TickerServer::defaultPort()
{
    return quint16(QUrl(QStringLiteral(TARVEX_BASE_URL)).port(80));
}

bool TickerServer::acceptsGzip(const QByteArray &acceptEncoding)
{
    std::optional<bool> gzip;
    std::optional<bool> any;
    for (const QByteArray &item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        bool allowed = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed().toLower();
            if (parameter.startsWith("q=")) {
                allowed = parameter.mid(2).toDouble() > 0;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") {
            gzip = allowed;
        } else if (coding == "*") {
            any = allowed;
        }
    }
    return gzip.value_or(any.value_or(false));
}

bool TickerServer::matchesEtag(const QByteArray &ifNoneMatch, const QByteArray &etag)
{
    for (const QByteArray &item : ifNoneMatch.split(',')) {
        QByteArray tag = item.trimmed();
        if (tag == "*") {
            return true;
        }
        if (tag.startsWith("W/")) {
            tag = tag.mid(2);
        }
        if (!tag.isEmpty() && tag == etag) {
            return true;
        }
    }
    return false;
}

quint16 TickerServer::listen(const QHostAddress &address, quint16 port)
{
    stop();
    const int fd = ListeningSocket::open(address, port, &m_error);
    return fd >= 0 && start(fd) ? m_port : 0;
}

bool TickerServer::listenOnPath(const QString &path)
{
    stop();
    ListeningSocket::UnixPath made;
    const int fd = ListeningSocket::openUnix(path, &made, &m_error);
    if (fd < 0) {
        return false;
    }
    m_ownPath = made;
    return start(fd);
}

bool TickerServer::listenOnDescriptor(int fd)
{
    stop();
    return ListeningSocket::adopt(fd, &m_error) && start(fd);
}

QString TickerServer::baseUrl() const
{
    if (!m_path.isEmpty()) {
        return QStringLiteral("unix:") + m_path;
    }
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + m_address.toString() + u']'
                             : m_address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(m_port);
}

bool TickerServer::start(int listenFd)
{
    m_address = ListeningSocket::localAddress(listenFd);
    m_port = ListeningSocket::localPort(listenFd);
    m_path = ListeningSocket::localPath(listenFd);

    // Connections stay below the descriptor limit, with room for everything
    // else the process opens and for the few let in only to hear 503.
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    const auto room =
        int(std::clamp<rlim_t>(descriptors.rlim_cur, 2 * kReservedDescriptors, 1 << 20)) -
        kReservedDescriptors;
    ConnectionGate::Limits gateLimits;
    gateLimits.overLimit = std::min(kOverLimitConnections, room / 4);
    gateLimits.maxConnections =
        std::clamp(m_limits.maxConnections, 1, std::max(1, room - gateLimits.overLimit));
    gateLimits.maxPerAddress =
        std::clamp(m_limits.maxConnectionsPerAddress, 1, gateLimits.maxConnections);
    gateLimits.headerTimeout = std::chrono::milliseconds(m_limits.headerTimeoutMs);

    m_gate = std::make_unique<ConnectionGate>(
        gateLimits,
        [this](int fd, const sockaddr *address, unsigned length) {
            MHD_Daemon *daemon = m_daemons[m_nextDaemon++ % m_daemons.size()];
            return MHD_add_connection(daemon, fd, address, socklen_t(length)) == MHD_YES;
        },
        [this](const QString &line) {
            if (m_logging) {
                qInfo().noquote() << LocalTime::logTextNow() << line;
            }
        });

    // Each server thread is a libmicrohttpd daemon of its own, fed by the gate
    // (its thread pool needs a listening socket of its own). The gate stays
    // below their connection limit, which is only a backstop.
    const unsigned daemonLimit =
        unsigned(gateLimits.maxConnections + gateLimits.overLimit + kReservedDescriptors);
    const int threads = m_limits.threads > 0
                            ? m_limits.threads
                            : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    for (int i = 0; i < threads; ++i) {
        MHD_Daemon *daemon = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET |
                MHD_USE_ITC,
            0, nullptr, nullptr, &Callbacks::access, this, MHD_OPTION_CONNECTION_TIMEOUT,
            unsigned(std::max(1, m_limits.idleTimeoutSeconds)), MHD_OPTION_CONNECTION_LIMIT,
            daemonLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
            MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connection, this, MHD_OPTION_NOTIFY_COMPLETED,
            &Callbacks::completed, this, MHD_OPTION_END);
        if (daemon == nullptr) {
            m_error = QStringLiteral("cannot start the HTTP server");
            ::close(listenFd);
            stop();
            return false;
        }
        m_daemons.push_back(daemon);
    }
    if (!m_gate->start(listenFd, &m_error)) {
        stop();
        return false;
    }
    return true;
}

void TickerServer::stop()
{
    if (m_gate) {
        m_gate->stop(); // no new connections...
    }
    for (MHD_Daemon *daemon : m_daemons) {
        MHD_stop_daemon(daemon); // ...then the open ones close, telling the gate
    }
    m_daemons.clear();
    m_gate.reset();
    ListeningSocket::removeUnix(std::exchange(m_ownPath, {}));
}

std::shared_ptr<const TickerServer::Representation> TickerServer::representation(bool gzip)
{
    const TickerDocumentSource::Document document = m_source.current();
    {
        QMutexLocker lock(&m_cacheMutex);
        if (m_cache && m_cache->version == document.version) {
            const auto &cached = gzip ? m_cache->gzip : m_cache->identity;
            if (cached) {
                return cached;
            }
        }
    }

    // Made without the lock, so that threads compress different documents at once.
    const QByteArray digest =
        QCryptographicHash::hash(document.json, QCryptographicHash::Sha256).toHex().left(32);
    const std::shared_ptr<const Representation> made =
        represent(document.json, digest, m_source.maxAgeSeconds(), gzip);
    if (!made) {
        return nullptr;
    }

    QMutexLocker lock(&m_cacheMutex);
    if (!m_cache || m_cache->version != document.version) {
        m_cache = std::make_unique<CachedDocument>();
        m_cache->version = document.version;
    }
    auto &slot = gzip ? m_cache->gzip : m_cache->identity;
    if (!slot) {
        slot = made;
    }
    return slot;
}

std::shared_ptr<TickerServer::Representation>
TickerServer::represent(const QByteArray &json, QByteArray etag, int maxAge, bool gzip, int level)
{
    return respond(gzip ? ZlibCodec::compress(json, ZlibCodec::Format::Gzip, level) : json,
                   std::move(etag), maxAge, gzip);
}

std::shared_ptr<TickerServer::Representation>
TickerServer::respond(QByteArray body, const QByteArray &etag, int maxAge, bool gzip)
{
    auto made = std::make_shared<Representation>();
    made->gzip = gzip;
    // A strong tag names one representation: the gzip body has a tag of its own.
    made->etag = '"' + etag + (gzip ? "-gzip" : "") + '"';
    const QByteArray cacheControl =
        maxAge > 0 ? "public, max-age=" + QByteArray::number(maxAge) +
                         ", stale-while-revalidate=" + QByteArray::number(maxAge) +
                         ", stale-if-error=" + QByteArray::number(kStaleIfErrorSeconds)
                   : QByteArray("no-cache");
    made->bodySize = body.size();
    made->ok =
        MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    made->notModified = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (made->ok == nullptr || made->notModified == nullptr) {
        return nullptr;
    }
    MHD_add_response_header(made->ok, "Content-Type", kJson);
    if (gzip) {
        MHD_add_response_header(made->ok, "Content-Encoding", "gzip");
    }
    for (MHD_Response *response : {made->ok, made->notModified}) {
        MHD_add_response_header(response, "Vary", "Accept-Encoding");
        MHD_add_response_header(response, "ETag", made->etag.constData());
        MHD_add_response_header(response, "Cache-Control", cacheControl.constData());
    }
    return made;
}

std::shared_ptr<const TickerServer::Representation>
TickerServer::historyRepresentation(const HistoryEndpoint::Query &query, bool gzip)
{
    const QByteArray &key = query.key;
    const quint64 version = m_history->version();
    const QByteArray slot = key + (gzip ? " gzip" : "");
    {
        QMutexLocker lock(&m_cacheMutex);
        if (m_historyCache && m_historyCache->version == version) {
            if (const auto cached = m_historyCache->entries.value(slot)) {
                return cached;
            }
        }
    }
    // The same version of the history answers the same query with the same
    // bytes: the tag needs no digest of the body.
    const QByteArray etag =
        "h" + m_historyEpoch + '-' + QByteArray::number(version) + '-' +
        QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    const std::shared_ptr<const Representation> made = respond(
        m_history->encoded(query, gzip, kHistoryGzipLevel), etag, m_history->maxAgeSeconds(), gzip);
    if (!made) {
        return nullptr;
    }
    QMutexLocker lock(&m_cacheMutex);
    if (!m_historyCache || m_historyCache->version != version ||
        m_historyCache->entries.size() >= CachedHistory::kMostEntries ||
        m_historyCache->bytes + made->bodySize > CachedHistory::kMostBytes) {
        m_historyCache = std::make_unique<CachedHistory>();
        m_historyCache->version = version;
    }
    std::shared_ptr<const Representation> &entry = m_historyCache->entries[slot];
    if (!entry) {
        entry = made;
        m_historyCache->bytes += made->bodySize;
    }
    return entry;
}

int TickerServer::refuse(MHD_Connection *connection, const char *url, const char *method)
{
    const bool admitted = m_gate->requestHeadArrived(gateId(connection));
    const bool head = std::strcmp(method, "HEAD") == 0;
    auto fail = [&](int status, const char *text,
                    std::initializer_list<std::pair<const char *, const char *>> headers = {}) {
        log(connection, method, url, status, head ? 0 : qsizetype(std::strlen(text)), false);
        return queueText(connection, status, text, headers);
    };
    if (!admitted) {
        return fail(503, "Server is too busy.\n", {{"Retry-After", "1"}});
    }
    const MHD_ConnectionInfo *size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (size != nullptr && size->header_size > size_t(kMaxRequestHead)) {
        return fail(431, "Request header fields too large\n");
    }
    const bool history = m_history != nullptr && std::strcmp(url, HistoryEndpoint::kPath) == 0;
    if (std::strcmp(url, kPath) != 0 && !history) {
        return fail(404, "Not found\n");
    }
    if (!head && std::strcmp(method, "GET") != 0) {
        return fail(405, "Only GET and HEAD are served\n", {{"Allow", "GET, HEAD"}});
    }
    if (hasBody(connection)) {
        return fail(413, "A GET request carries no body\n");
    }
    return -1;
}

int TickerServer::serve(MHD_Connection *connection, const char *url, const char *method)
{
    if (m_history != nullptr && std::strcmp(url, HistoryEndpoint::kPath) == 0) {
        return serveHistory(connection, url, method);
    }
    const bool gzip = acceptsGzip(header(connection, "Accept-Encoding"));
    return answer(connection, url, method, gzip, representation(gzip));
}

int TickerServer::serveHistory(MHD_Connection *connection, const char *url, const char *method)
{
    QList<QPair<QByteArray, QByteArray>> parameters;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectParameter, &parameters);
    const auto parsed = HistoryEndpoint::parse(parameters);
    if (const auto *refusal = std::get_if<HistoryEndpoint::Refusal>(&parsed)) {
        const QByteArray text = refusal->reason + '\n';
        const bool head = std::strcmp(method, "HEAD") == 0;
        log(connection, method, url, 400, head ? 0 : text.size(), false);
        return queueText(connection, 400, text.constData(), {}, MHD_RESPMEM_MUST_COPY);
    }
    const auto &query = std::get<HistoryEndpoint::Query>(parsed);
    const bool gzip = acceptsGzip(header(connection, "Accept-Encoding"));
    return answer(connection, url, method, gzip, historyRepresentation(query, gzip));
}

int TickerServer::answer(MHD_Connection *connection, const char *url, const char *method, bool gzip,
                         const std::shared_ptr<const Representation> &chosen)
{
    const bool head = std::strcmp(method, "HEAD") == 0;
    if (!chosen) {
        log(connection, method, url, 500, 0, false);
        return queueText(connection, 500, "Out of memory\n");
    }
    if (matchesEtag(header(connection, "If-None-Match"), chosen->etag)) {
        log(connection, method, url, 304, 0, false);
        return queue(connection, 304, chosen->notModified);
    }
    log(connection, method, url, 200, head ? 0 : chosen->bodySize, gzip);
    return queue(connection, 200, chosen->ok);
}

void TickerServer::log(MHD_Connection *connection, const char *method, const char *url, int status,
                       qsizetype bodySize, bool gzip)
{
    const MHD_ConnectionInfo *peer =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const QString address = peer == nullptr ? QStringLiteral("-")
                            : peer->client_addr->sa_family == AF_UNIX
                                ? QStringLiteral("unix")
                                : QHostAddress(peer->client_addr).toString();
    const QString line = QStringLiteral("%1 %2 %3 %4 %5 %6 bytes%7")
                             .arg(LocalTime::logTextNow(), address,
                                  QString::fromLatin1(methodName(method)), printablePath(url))
                             .arg(status)
                             .arg(bodySize)
                             .arg(gzip ? QStringLiteral(" gzip") : QString());
    if (m_logging) {
        qInfo().noquote() << line;
    }
    // Only for someone listening: a wake-up of the object's thread per request is not free.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&TickerServer::served);
    if (isSignalConnected(signal)) {
        QMetaObject::invokeMethod(
            this, [this, line] { Q_EMIT served(line); }, Qt::QueuedConnection);
    }
}
