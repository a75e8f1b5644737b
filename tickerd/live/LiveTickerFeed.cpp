#include "live/LiveTickerFeed.h"

#include "live/FrankfurterRateSource.h"
#include "market/MarketCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString timeText(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Why a request failed, short enough for the cycle's log line, which names
// the source already.
QString reasonOf(const SourcePoller::Reply &reply)
{
    if (reply.error.status != 0) {
        return QStringLiteral("HTTP %1").arg(reply.error.status);
    }
    static const QRegularExpression address(QStringLiteral("\\s*\\(?https?://[^\\s)]*\\)?"));
    return LiveSource::printable(QString(reply.error.description).remove(address));
}

} // namespace

LiveTickerFeed::LiveTickerFeed(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_sources(LiveSource::all())
{
    m_settings.pollInterval = std::max(m_settings.pollInterval, std::chrono::seconds(1));
    if (!m_settings.clock) {
        m_settings.clock = [] { return QDateTime::currentDateTime(); };
    }
    // Every answer is in before the next cycle starts, so a hanging source
    // never holds up the next round of the others.
    const auto deadline = std::clamp<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_settings.pollInterval) * 4 / 5,
        500ms, 10s);
    Clock clock = [this] { return now(); };

    for (const auto &source : m_sources) {
        // A path that serves several markets is asked once per poll.
        QStringList paths;
        for (const LiveSource::Market &market : source->markets()) {
            for (const QString &path : source->paths(market)) {
                if (!paths.contains(path)) {
                    paths.append(path);
                }
            }
            m_markets.insert(market.key, MarketState{source.get(), market, {}, {}, {}});
        }
        const QUrl base =
            sourceBaseUrl(source->defaultBaseUrl(), m_settings.sourceUrls.value(source->name()));
        Feed feed{source.get(),
                  new SourcePoller(source->name(), base, paths, deadline, clock, this)};
        connect(
            feed.poller, &SourcePoller::finished, this,
            [this, feed](const QList<SourcePoller::Reply> &replies) { takeQuotes(feed, replies); });
        m_feeds.push_back(feed);
    }
    if (!m_settings.fixedUsdToCny) {
        const QUrl base = sourceBaseUrl(FrankfurterRateSource::defaultBaseUrl(),
                                        m_settings.sourceUrls.value(FrankfurterRateSource::name()));
        Feed feed{nullptr,
                  new SourcePoller(FrankfurterRateSource::name(), base,
                                   {FrankfurterRateSource::path()}, deadline, clock, this)};
        connect(feed.poller, &SourcePoller::finished, this,
                [this](const QList<SourcePoller::Reply> &replies) { takeRate(replies); });
        m_feeds.push_back(feed);
    }

    m_timer.setInterval(m_settings.pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &LiveTickerFeed::pollNow);
    publish();
}

LiveTickerFeed::~LiveTickerFeed() = default;

QStringList LiveTickerFeed::sourceNames()
{
    QStringList names;
    for (const auto &source : LiveSource::all()) {
        names.append(source->name());
    }
    names.append(FrankfurterRateSource::name());
    return names;
}

QUrl LiveTickerFeed::sourceBaseUrl(const QUrl &own, const QUrl &standIn)
{
    if (!standIn.isValid() || standIn.host().isEmpty()) {
        return own;
    }
    QUrl url = own;
    url.setScheme(standIn.scheme());
    url.setHost(standIn.host());
    url.setPort(standIn.port());
    return url;
}

QDateTime LiveTickerFeed::now() const
{
    return m_settings.clock();
}

void LiveTickerFeed::start()
{
    pollNow();
    m_timer.start();
}

void LiveTickerFeed::pollNow()
{
    m_cycleStart = now();
    m_waitingFor.clear();
    m_statuses.clear();
    for (const Feed &feed : m_feeds) {
        const QString name = feed.poller->name();
        if (!feed.source && !rateDue()) {
            continue;
        }
        if (feed.poller->poll()) {
            m_waitingFor.append(name);
        } else if (const auto until = feed.poller->waitingUntil()) {
            m_statuses.insert(name, QStringLiteral("paused until %1").arg(timeText(*until)));
        } else {
            m_statuses.insert(name, QStringLiteral("still busy"));
        }
    }
    if (m_waitingFor.isEmpty()) {
        endOfSource({}, {});
    }
}

bool LiveTickerFeed::rateDue() const
{
    return !m_rate || m_rateFailed ||
           m_rateFetchedAt.secsTo(now()) >= qint64(m_settings.rateInterval.count());
}

void LiveTickerFeed::takeQuotes(const Feed &feed, const QList<SourcePoller::Reply> &replies)
{
    const QDateTime at = now();
    QMap<QString, const SourcePoller::Reply *> byPath;
    for (const SourcePoller::Reply &reply : replies) {
        byPath.insert(reply.path, &reply);
    }
    QStringList errors;
    qsizetype markets = 0;
    for (MarketState &state : m_markets) {
        if (state.source != feed.source) {
            continue;
        }
        ++markets;
        // The quote is read from every reply of its paths; the first that
        // failed is the reason it is not.
        QList<QByteArray> bodies;
        QString error;
        for (const QString &path : feed.source->paths(state.market)) {
            const SourcePoller::Reply *reply = byPath.value(path);
            if (!reply) {
                error = QStringLiteral("no reply");
            } else if (!reply->body) {
                error = reasonOf(*reply);
            } else {
                bodies.append(*reply->body);
                continue;
            }
            break;
        }
        if (error.isEmpty()) {
            const LiveSource::Outcome outcome = feed.source->decode(state.market, bodies);
            if (outcome.quote) {
                state.previous = state.current.value_or(*outcome.quote);
                state.current = outcome.quote;
                state.goodAt = at;
                m_lastSuccess = at;
                continue;
            }
            error = outcome.error;
        }
        errors.append(state.market.pair + QStringLiteral(": ") + error);
    }
    // One reason for the whole source when it is the same for all its markets.
    if (!errors.isEmpty() && errors.size() == markets) {
        QStringList reasons;
        for (const QString &error : std::as_const(errors)) {
            reasons.append(error.mid(error.indexOf(QStringLiteral(": ")) + 2));
        }
        reasons.removeDuplicates();
        if (reasons.size() == 1) {
            errors = reasons;
        }
    }
    QString status = errors.isEmpty()
                         ? QStringLiteral("ok")
                         : QStringLiteral("failed (%1)").arg(errors.join(QStringLiteral("; ")));
    if (const auto until = feed.poller->waitingUntil()) {
        status += QStringLiteral(", paused until %1").arg(timeText(*until));
    }
    endOfSource(feed.poller->name(), status);
}

void LiveTickerFeed::takeRate(const QList<SourcePoller::Reply> &replies)
{
    QString status;
    const SourcePoller::Reply reply = replies.value(0);
    if (reply.body) {
        const FrankfurterRateSource::Outcome outcome = FrankfurterRateSource::decode(*reply.body);
        if (outcome.rate) {
            m_rate = outcome.rate->usdToCny;
            m_rateDate = outcome.rate->date;
            m_rateFetchedAt = now();
            m_rateFailed = false;
            status = QStringLiteral("ok (1 USD = %1 CNY on %2)").arg(*m_rate).arg(m_rateDate);
        } else {
            status = QStringLiteral("failed (%1)").arg(outcome.error);
        }
    } else {
        status = QStringLiteral("failed (%1)").arg(reasonOf(reply));
    }
    if (!status.startsWith(u"ok")) {
        m_rateFailed = true;
    }
    endOfSource(FrankfurterRateSource::name(), status);
}

void LiveTickerFeed::endOfSource(const QString &name, const QString &status)
{
    if (!name.isEmpty()) {
        m_statuses.insert(name, status);
    }
    publish();
    const bool wasAwaited = name.isEmpty() || m_waitingFor.removeOne(name);
    if (!wasAwaited || !m_waitingFor.isEmpty()) {
        return;
    }
    const QString line = summary();
    if (m_logging) {
        qInfo().noquote() << line;
    }
    Q_EMIT cycleFinished(line);
}

void LiveTickerFeed::publish()
{
    const QDateTime at = now();
    const std::optional<double> rate = m_settings.fixedUsdToCny ? m_settings.fixedUsdToCny : m_rate;
    QJsonArray tickers;
    // Without a rate no yuan price can be right: serve no market rather than a wrong one.
    if (rate) {
        for (const QString &key : MarketCatalogue::marketKeys()) {
            const auto state = m_markets.constFind(key);
            if (state == m_markets.constEnd() || !state->current ||
                state->goodAt.secsTo(at) > qint64(m_settings.staleAfter.count())) {
                continue;
            }
            tickers.append(entry(*state, *rate));
        }
    }
    QJsonObject document{{QStringLiteral("tickers"), tickers}};
    document.insert(QStringLiteral("time"),
                    m_lastSuccess.isValid() ? QJsonValue(timeText(m_lastSuccess)) : QJsonValue());
    document.insert(QStringLiteral("usd_cny"), rate ? QJsonValue(*rate) : QJsonValue());
    document.insert(QStringLiteral("usd_cny_date"),
                    !m_settings.fixedUsdToCny && m_rate ? QJsonValue(m_rateDate) : QJsonValue());
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);

    const QMutexLocker lock(&m_mutex);
    if (json != m_document.json) {
        m_document.json = json;
        ++m_document.version;
    }
}

QJsonObject LiveTickerFeed::price(double usd, double rate) const
{
    return {{QStringLiteral("usd"), usd}, {QStringLiteral("cny"), cents(usd * rate)}};
}

QJsonObject LiveTickerFeed::entry(const MarketState &state, double rate) const
{
    const LiveQuote &now = *state.current;
    const LiveQuote &was = state.previous;
    QJsonObject entry{
        {QStringLiteral("symbol"), state.market.symbol},
        {QStringLiteral("exchange"), state.source->title()},
        {QStringLiteral("exchange_alias"), state.market.key},
        {QStringLiteral("source"), QString(state.source->title() + u' ' + state.market.pair)},
        {QStringLiteral("age"), QJsonValue(state.goodAt.secsTo(this->now()))},
        {QStringLiteral("volume"), now.volume},
        {QStringLiteral("prev_volume"), was.volume},
        {QStringLiteral("last"), price(now.last, rate)},
        {QStringLiteral("high"), price(now.high, rate)},
        {QStringLiteral("low"), price(now.low, rate)},
        {QStringLiteral("bid"), price(now.bid, rate)},
        {QStringLiteral("ask"), price(now.ask, rate)},
        {QStringLiteral("prev_last"), price(was.last, rate)},
        {QStringLiteral("prev_high"), price(was.high, rate)},
        {QStringLiteral("prev_low"), price(was.low, rate)},
        {QStringLiteral("prev_bid"), price(was.bid, rate)},
        {QStringLiteral("prev_ask"), price(was.ask, rate)},
    };
    if (now.open) {
        entry.insert(QStringLiteral("open"), price(*now.open, rate));
    }
    return entry;
}

QString LiveTickerFeed::summary() const
{
    QStringList parts;
    for (const Feed &feed : m_feeds) {
        const QString name = feed.poller->name();
        if (m_statuses.contains(name)) {
            parts.append(name + u' ' + m_statuses.value(name));
        }
    }
    const QDateTime at = now();
    int served = 0;
    int kept = 0;
    int gone = 0;
    const bool haveRate = m_settings.fixedUsdToCny || m_rate;
    for (const MarketState &state : m_markets) {
        if (!state.current) {
            continue;
        }
        if (state.goodAt.secsTo(at) > qint64(m_settings.staleAfter.count()) || !haveRate) {
            ++gone;
        } else {
            ++served;
            kept += state.goodAt < m_cycleStart ? 1 : 0;
        }
    }
    QString outcome = QStringLiteral("%1 of %2 markets served").arg(served).arg(m_markets.size());
    if (!haveRate) {
        outcome = QStringLiteral("no USD/CNY rate yet: ") + outcome;
    }
    if (kept > 0) {
        outcome += QStringLiteral(", %1 with earlier values").arg(kept);
    }
    if (haveRate && gone > 0) {
        outcome += QStringLiteral(", %1 left out as older than %2 s")
                       .arg(gone)
                       .arg(m_settings.staleAfter.count());
    }
    return QStringLiteral("%1 poll: %2; %3")
        .arg(at.toString(Qt::ISODate), parts.join(QStringLiteral(", ")), outcome);
}

LiveTickerFeed::Document LiveTickerFeed::current()
{
    const QMutexLocker lock(&m_mutex);
    return m_document;
}
