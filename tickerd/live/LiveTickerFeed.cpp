#include "live/LiveTickerFeed.h"

#include "live/FrankfurterRateSource.h"
#include "live/JsonWriter.h"
#include "live/QuoteCheck.h"
#include "market/MarketCatalogue.h"
#include "time/LocalTime.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

// How long a cycle that one source holds up keeps the others' answers back.
constexpr auto kPublishWait = 1s;

double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// The document's and the log's times are local, as users read them.
QString timeText(const QDateTime &at)
{
    return LocalTime::documentText(at);
}

// Why a request failed, short enough for the cycle's log line, which names
// the source already: the client's own description without the address, or
// for an answer outside 2xx its status and the exchange's own words.
QString reasonOf(const SourcePoller::Reply &reply,
                 const std::function<QString(const QByteArray &)> &own)
{
    const int status = reply.error.status;
    if (status != 0 && (status < 200 || status > 299)) {
        QString reason = QStringLiteral("HTTP %1").arg(status);
        const QString words = own ? own(reply.error.body) : QString();
        if (!words.isEmpty()) {
            reason += QStringLiteral(": ") + words;
        }
        return reason;
    }
    static const QRegularExpression address(
        QStringLiteral("(\\s+(from|to|of))?\\s*\\(?https?://[^\\s)]*\\)?"));
    return LiveSource::printable(QString(reply.error.description).replace(address, QString()));
}

void writePrice(JsonWriter &json, std::string_view name, std::optional<double> usd,
                std::optional<double> rate)
{
    json.key(name);
    json.beginObject();
    json.key("usd");
    json.value(usd);
    json.key("cny");
    json.value(usd && rate ? std::optional<double>(cents(*usd * *rate)) : std::nullopt);
    json.endObject();
}

} // namespace

LiveTickerFeed::LiveTickerFeed(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_sources(LiveSource::all())
{
    m_settings.pollInterval = std::max(m_settings.pollInterval, std::chrono::seconds(1));
    if (!m_settings.clock) {
        // UTC: no time-zone lookup at every reading of the clock.
        m_settings.clock = [] { return QDateTime::currentDateTimeUtc(); };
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
            m_markets.insert(market.key, MarketState{source.get(), market, {}, {}, {}, {}, false});
        }
        const QUrl base =
            sourceBaseUrl(source->defaultBaseUrl(), m_settings.sourceUrls.value(source->name()));
        auto *poller = new SourcePoller(source->name(), base, paths, deadline, clock, this);
        const size_t index = m_feeds.size();
        connect(poller, &SourcePoller::finished, this,
                [this, index](const QList<SourcePoller::Reply> &replies) {
                    takeQuotes(index, replies);
                });
        m_feeds.push_back({source.get(), poller});
    }
    if (!m_settings.fixedUsdToCny) {
        const QUrl base = sourceBaseUrl(FrankfurterRateSource::defaultBaseUrl(),
                                        m_settings.sourceUrls.value(FrankfurterRateSource::name()));
        auto *poller = new SourcePoller(FrankfurterRateSource::name(), base,
                                        {FrankfurterRateSource::path()}, deadline, clock, this);
        connect(poller, &SourcePoller::finished, this,
                [this](const QList<SourcePoller::Reply> &replies) { takeRate(replies); });
        m_feeds.push_back({nullptr, poller});
    }

    m_timer.setInterval(m_settings.pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &LiveTickerFeed::pollNow);
    m_publishSoon.setSingleShot(true);
    m_publishSoon.setInterval(kPublishWait);
    connect(&m_publishSoon, &QTimer::timeout, this, &LiveTickerFeed::publish);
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

std::optional<double> LiveTickerFeed::usdToCny() const
{
    if (m_settings.fixedUsdToCny) {
        return m_settings.fixedUsdToCny;
    }
    return m_rate ? std::optional<double>(m_rate->usdToCny) : std::nullopt;
}

bool LiveTickerFeed::rateDue() const
{
    return !m_rate || m_rateFailed ||
           m_rateFetchedAt.secsTo(now()) >= qint64(m_settings.rateInterval.count());
}

std::optional<qint64> LiveTickerFeed::rateAge(const QDateTime &at) const
{
    if (m_settings.fixedUsdToCny || !m_rate) {
        return std::nullopt;
    }
    return std::max<qint64>(m_rate->of.secsTo(at), 0);
}

bool LiveTickerFeed::rateStale(const QDateTime &at) const
{
    const std::optional<qint64> age = rateAge(at);
    return age && *age > qint64(kRateStaleAfter.count());
}

bool LiveTickerFeed::served(const MarketState &state, const QDateTime &at) const
{
    return state.current && state.goodAt.secsTo(at) <= qint64(m_settings.staleAfter.count());
}

void LiveTickerFeed::takeQuotes(size_t index, const QList<SourcePoller::Reply> &replies)
{
    Feed &feed = m_feeds[index];
    const QDateTime at = now();
    const std::optional<double> rate = usdToCny();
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
                const LiveSource *source = feed.source;
                error = reasonOf(
                    *reply, [source](const QByteArray &body) { return source->errorText(body); });
            } else {
                bodies.append(*reply->body);
                continue;
            }
            break;
        }
        if (error.isEmpty()) {
            const LiveSource::Outcome outcome = feed.source->decode(state.market, bodies);
            error = outcome.error;
            if (outcome.quote && rate) {
                error = QuoteCheck::refusalInYuan(*outcome.quote, *rate);
            }
            if (outcome.quote && error.isEmpty()) {
                state.previous = state.current.value_or(*outcome.quote);
                state.current = outcome.quote;
                // Values the exchange says are older than the poll are as old
                // as it says: frozen data upstream ages like a failing source.
                state.goodAt = at;
                if (outcome.quote->timeMs) {
                    state.goodAt = std::min(at, QDateTime::fromMSecsSinceEpoch(
                                                    *outcome.quote->timeMs, QTimeZone::utc()));
                }
                state.polledAt = at;
                state.failing = false;
                m_lastSuccess = at;
                continue;
            }
        }
        state.failing = true;
        errors.append(state.market.pair + QStringLiteral(": ") + error);
    }
    feed.answered = true;
    feed.failing = !errors.isEmpty();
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
            const QDateTime at = now();
            const QDate day = QDate::fromString(outcome.rate->date, Qt::ISODate);
            m_rate = Rate{outcome.rate->usdToCny, outcome.rate->date,
                          day.isValid() ? QDateTime(day, QTime(0, 0), QTimeZone::utc()) : at};
            m_rateFetchedAt = at;
            m_rateFailed = false;
            status =
                QStringLiteral("ok (1 USD = %1 CNY on %2)").arg(m_rate->usdToCny).arg(m_rate->date);
        } else {
            status = QStringLiteral("failed (%1)").arg(outcome.error);
        }
    } else {
        status = QStringLiteral("failed (%1)").arg(reasonOf(reply, [](const QByteArray &body) {
            return FrankfurterRateSource::errorText(body);
        }));
    }
    // A failed fetch keeps the rate we have, growing older, and is tried again next poll.
    if (!status.startsWith(u"ok")) {
        m_rateFailed = true;
    }
    for (Feed &feed : m_feeds) {
        if (!feed.source) {
            feed.answered = true;
            feed.failing = m_rateFailed;
        }
    }
    endOfSource(FrankfurterRateSource::name(), status);
}

void LiveTickerFeed::endOfSource(const QString &name, const QString &status)
{
    if (!name.isEmpty()) {
        m_statuses.insert(name, status);
    }
    const bool wasAwaited = name.isEmpty() || m_waitingFor.removeOne(name);
    if (!wasAwaited || !m_waitingFor.isEmpty()) {
        // The others' answers are shown soon, whatever the last one does.
        if (!m_publishSoon.isActive()) {
            m_publishSoon.start();
        }
        return;
    }
    m_publishSoon.stop();
    publish();
    static const QMetaMethod pricesSignal = QMetaMethod::fromSignal(&LiveTickerFeed::cyclePrices);
    if (isSignalConnected(pricesSignal)) {
        Q_EMIT cyclePrices(pricesOfCycle());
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
    const std::optional<double> rate = usdToCny();
    JsonWriter json;
    json.beginObject();
    json.key("tickers");
    json.beginArray();
    // The catalogue's order, the same every cycle.
    static const QStringList order = MarketCatalogue::marketKeys();
    for (const QString &key : order) {
        const auto state = m_markets.constFind(key);
        if (state == m_markets.constEnd() || !served(*state, at)) {
            continue;
        }
        const LiveQuote &quote = *state->current;
        const LiveQuote &was = state->previous;
        json.beginObject();
        json.key("symbol");
        json.value(state->market.symbol);
        json.key("exchange");
        json.value(state->source->title());
        json.key("exchange_alias");
        json.value(state->market.key);
        json.key("source");
        json.value(QString(state->source->title() + u' ' + state->market.pair));
        json.key("age");
        json.value(std::max<qint64>(state->goodAt.secsTo(at), 0));
        json.key("volume");
        json.value(quote.volume);
        json.key("prev_volume");
        json.value(was.volume);
        writePrice(json, "last", quote.last, rate);
        writePrice(json, "high", quote.high, rate);
        writePrice(json, "low", quote.low, rate);
        writePrice(json, "bid", quote.bid, rate);
        writePrice(json, "ask", quote.ask, rate);
        writePrice(json, "prev_last", was.last, rate);
        writePrice(json, "prev_high", was.high, rate);
        writePrice(json, "prev_low", was.low, rate);
        writePrice(json, "prev_bid", was.bid, rate);
        writePrice(json, "prev_ask", was.ask, rate);
        if (quote.open) {
            writePrice(json, "open", quote.open, rate);
        }
        json.endObject();
    }
    json.endArray();

    json.key("time");
    if (m_lastSuccess.isValid()) {
        json.value(timeText(m_lastSuccess));
    } else {
        json.null();
    }
    json.key("usd_cny");
    json.value(rate);
    json.key("usd_cny_date");
    if (!m_settings.fixedUsdToCny && m_rate) {
        json.value(m_rate->date);
    } else {
        json.null();
    }
    // The rate yuan prices are made with, of which day, how old: past
    // kRateStaleAfter yuan prices are stale however fresh the dollars are.
    json.key("rate");
    if (rate) {
        json.beginObject();
        json.key("usd_cny");
        json.value(*rate);
        json.key("date");
        if (m_settings.fixedUsdToCny || !m_rate || m_rate->date.isEmpty()) {
            json.null();
        } else {
            json.value(m_rate->date);
        }
        json.key("age");
        if (const std::optional<qint64> age = rateAge(at)) {
            json.value(*age);
        } else {
            json.null();
        }
        json.key("stale");
        json.value(rateStale(at));
        json.key("fixed");
        json.value(m_settings.fixedUsdToCny.has_value());
        json.endObject();
    } else {
        json.null();
    }
    // Why a table may be empty: how many exchanges there are, how many
    // failed at their last poll, how many have not answered yet.
    qint64 total = 0;
    qint64 failing = 0;
    qint64 waiting = 0;
    for (const Feed &feed : m_feeds) {
        if (feed.source) {
            ++total;
            failing += feed.answered && feed.failing ? 1 : 0;
            waiting += feed.answered ? 0 : 1;
        }
    }
    json.key("sources");
    json.beginObject();
    json.key("total");
    json.value(total);
    json.key("failing");
    json.value(failing);
    json.key("waiting");
    json.value(waiting);
    json.endObject();
    json.endObject();
    const QByteArray bytes = json.take();

    const QMutexLocker lock(&m_mutex);
    if (bytes != m_document.json) {
        m_document.json = bytes;
        ++m_document.version;
    }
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
    for (const MarketState &state : m_markets) {
        if (!state.current) {
            continue;
        }
        if (!this->served(state, at)) {
            ++gone;
        } else {
            ++served;
            kept += state.polledAt < m_cycleStart ? 1 : 0;
        }
    }
    QString outcome = QStringLiteral("%1 of %2 markets served").arg(served).arg(m_markets.size());
    if (!usdToCny()) {
        outcome = QStringLiteral("no USD/CNY rate yet, dollars only: ") + outcome;
    } else if (rateStale(at)) {
        outcome = QStringLiteral("the USD/CNY rate of %1 is older than %2 days, yuan stale: ")
                      .arg(m_rate->date)
                      .arg(kRateStaleAfter.count() / (24 * 3600)) +
                  outcome;
    }
    if (kept > 0) {
        outcome += QStringLiteral(", %1 with earlier values").arg(kept);
    }
    if (gone > 0) {
        outcome += QStringLiteral(", %1 left out as older than %2 s")
                       .arg(gone)
                       .arg(m_settings.staleAfter.count());
    }
    return QStringLiteral("%1 poll: %2; %3")
        .arg(LocalTime::logText(at), parts.join(QStringLiteral(", ")), outcome);
}

PriceCycle LiveTickerFeed::pricesOfCycle() const
{
    PriceCycle cycle;
    const QDateTime at = now();
    cycle.time = at.toSecsSinceEpoch();
    const std::optional<double> rate = usdToCny();
    for (const QString &key : MarketCatalogue::marketKeys()) {
        const auto state = m_markets.constFind(key);
        // Kept values are not prices of this cycle: a failing source leaves a gap.
        if (state == m_markets.constEnd() || !served(*state, at) || state->failing ||
            state->polledAt < m_cycleStart) {
            continue;
        }
        const double usd = state->current->last;
        cycle.prices.append({key, usd, rate ? cents(usd * *rate) : PriceCycle::kUnknown});
    }
    return cycle;
}

LiveTickerFeed::Document LiveTickerFeed::current()
{
    const QMutexLocker lock(&m_mutex);
    return m_document;
}
