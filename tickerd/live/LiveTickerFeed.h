#pragma once

#include "documents/TickerDocumentSource.h"
#include "history/PriceCycle.h"
#include "live/LiveQuote.h"
#include "live/LiveSource.h"
#include "live/SourcePoller.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Real prices for the catalogue markets that still trade, polled from the
// exchanges' public APIs on our own schedule and kept as one ready ticker
// document: clients read the document, never the exchanges. A source that
// fails, or whose quote is refused (QuoteCheck), keeps its markets' last
// values, marked by their age, until they are `staleAfter` old; then its
// markets leave the document until it answers again. The document is made
// once a cycle, when every source of it has ended (or a second after the
// first did, for a cycle that one slow source holds up).
class LiveTickerFeed : public QObject, public TickerDocumentSource
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // A yuan price at a rate older than this is marked stale ("rate"."stale").
    static constexpr std::chrono::seconds kRateStaleAfter{7 * 24 * 3600};

    struct Settings
    {
        std::chrono::seconds pollInterval{10};
        std::chrono::seconds staleAfter{120};
        // How often the dollar's yuan rate is fetched again once known.
        std::chrono::seconds rateInterval{6 * 3600};
        // By source name (sourceNames()): a URL whose scheme, host and port
        // stand in for the source's own.
        QMap<QString, QUrl> sourceUrls;
        // Fixes the rate instead of fetching it.
        std::optional<double> fixedUsdToCny;
        // Stands in for the wall clock in tests; the poll timer stays real.
        Clock clock;
    };

    explicit LiveTickerFeed(Settings settings, QObject *parent = nullptr);
    ~LiveTickerFeed() override;

    // bitstamp, okx, htx, gate, kraken, coinbase, binance, rates.
    static QStringList sourceNames();
    // The base URL a source is asked at: its own, or the stand-in's scheme, host and port.
    static QUrl sourceBaseUrl(const QUrl &own, const QUrl &standIn);

    // Polls at once, then every poll interval.
    void start();
    // One poll cycle now. A source still busy with the last one sits it out.
    void pollNow();

    Document current() override;
    int maxAgeSeconds() const override { return int(m_settings.pollInterval.count()); }

    // Off in tests that want a quiet log.
    void setLogging(bool on) { m_logging = on; }

Q_SIGNALS:
    // Once per cycle, when every source polled in it has ended: the log line.
    void cycleFinished(const QString &logLine);
    // Just before cycleFinished, for whoever keeps the prices served: the last
    // price of each market that got a good quote in this cycle.
    void cyclePrices(const PriceCycle &cycle);

private:
    struct MarketState
    {
        const LiveSource *source = nullptr;
        LiveSource::Market market;
        std::optional<LiveQuote> current;
        LiveQuote previous;
        // When its values are of: the poll that brought them, or the
        // exchange's own time of them where earlier.
        QDateTime goodAt;
        QDateTime polledAt;   // the poll that brought them
        bool failing = false; // its last poll brought no good quote
    };
    struct Feed
    {
        const LiveSource *source = nullptr; // none for the rate service
        SourcePoller *poller = nullptr;
        bool answered = false; // a poll of it has ended
        bool failing = false;  // its last poll failed for one of its markets
    };
    struct Rate
    {
        double usdToCny = 0;
        QString date; // the business day it is of, as the service sent it
        QDateTime of; // the start of that day (UTC), or when fetched
    };

    QDateTime now() const;
    void takeQuotes(size_t feed, const QList<SourcePoller::Reply> &replies);
    void takeRate(const QList<SourcePoller::Reply> &replies);
    std::optional<double> usdToCny() const;
    bool rateDue() const;
    std::optional<qint64> rateAge(const QDateTime &at) const;
    bool rateStale(const QDateTime &at) const;
    bool served(const MarketState &state, const QDateTime &at) const;
    void endOfSource(const QString &name, const QString &status);
    void publish();
    QString summary() const;
    PriceCycle pricesOfCycle() const;

    Settings m_settings;
    std::vector<std::unique_ptr<LiveSource>> m_sources;
    std::vector<Feed> m_feeds;            // the exchanges', then the rate service's
    QMap<QString, MarketState> m_markets; // by market key
    QTimer m_timer;
    QTimer m_publishSoon;
    bool m_logging = true;

    std::optional<Rate> m_rate;
    QDateTime m_rateFetchedAt;
    bool m_rateFailed = false;
    QDateTime m_lastSuccess;
    QDateTime m_cycleStart;

    // The cycle under way: which sources it waits for, what each said.
    QStringList m_waitingFor;
    QMap<QString, QString> m_statuses;

    mutable QMutex m_mutex; // guards m_document: the server reads it from its own threads
    Document m_document;
};
