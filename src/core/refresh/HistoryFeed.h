#pragma once

#include "market/HistoryClient.h"
#include "market/PriceSeries.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

// The last 24 hours of the table's markets, for the popover's trend column:
// fetched from the ticker server's /history while someone shows them, far
// less often than the ticker (the line of a day hardly moves in a minute),
// and not at all otherwise. It also fetches other ranges once, for a chart.
//
// It asks the address the ticker client asks at that moment, so a client
// moved to the user's socket takes the history along.
class HistoryFeed : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        NotFetched, // nothing asked yet, or the first answer still on its way
        Fetched,    // the last answer was a history
        NoHistory,  // the server keeps none (404)
        Failed      // the last request failed; the series before it are kept
    };
    using BaseUrlSource = std::function<QUrl()>;
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::minutes kInterval{5};
    static constexpr auto kDayRange = "24h";
    // One point per five minutes is more than a sparkline's width: 288 a
    // day, a thirtieth of every cycle's (a server that keeps no steps sends
    // every point, which draws the same line).
    static constexpr int kDayStep = 300;

    explicit HistoryFeed(BaseUrlSource baseUrl, QObject *parent = nullptr);
    ~HistoryFeed() override;

    // For tests: the time a fetch is judged due by.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    const QStringList &markets() const { return m_markets; }
    // Series of markets no longer listed go; new ones are fetched at the
    // next poll, at once while wanted.
    void setMarkets(const QStringList &keys);

    // While wanted, the day is fetched at once when the last fetch is older
    // than kInterval (or never was), then every kInterval.
    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted);

    State state() const { return m_state; }
    // The last day fetched; empty before the first.
    const PriceHistoryReply &day() const { return m_day; }
    // Null for a market the last day has no series of.
    const PriceSeries *series(const QString &key) const;

    // One request of `range` for `markets` (a `step` in seconds, or every
    // point), for whoever asks (a chart): not kept here, not repeated. As
    // HistoryClient::fetch.
    void fetch(const QStringList &markets, const QString &range,
               HistoryClient::SuccessCallback success, HistoryClient::FailureCallback failure,
               int step = 0);

    // Fetches the day now, wanted or not.
    void poll();

Q_SIGNALS:
    // The day's series or the state changed.
    void dayChanged();

private:
    HistoryClient &client();
    void scheduleNext();

    BaseUrlSource m_baseUrl;
    Clock m_clock;
    std::unique_ptr<HistoryClient> m_client;
    QUrl m_clientUrl;
    QStringList m_markets;
    bool m_wanted = false;
    bool m_marketsChanged = false;
    // Counts the polls, so that an answer for an older list is dropped.
    quint64 m_generation = 0;
    bool m_inFlight = false;
    QDateTime m_lastPoll;
    State m_state = State::NotFetched;
    PriceHistoryReply m_day;
    QTimer m_timer;
};
