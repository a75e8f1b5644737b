#pragma once

#include "live/LiveQuote.h"
#include "live/ReplyJson.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// One exchange's public REST API: which catalogue markets it prices, the
// documented paths that ask for each, and how its replies read. No state.
class LiveSource
{
public:
    struct Market
    {
        QString key;    // the key the market is filed under
        QString symbol; // "symbol" of the ticker entry
        QString pair;   // the pair as the source spells it
        QString path;   // relative to the source's base URL
    };
    // A quote, or why the reply gave none.
    struct Outcome
    {
        std::optional<LiveQuote> quote;
        QString error;
    };

    virtual ~LiveSource() = default;

    // The NAME of --source NAME=URL.
    virtual QString name() const = 0;
    // The exchange as users know it: "exchange" and the start of "source".
    virtual QString title() const = 0;
    virtual QUrl defaultBaseUrl() const = 0;
    virtual QList<Market> markets() const = 0;
    // The paths whose replies make up the quote of `market`, in the order
    // decode() gets them; most sources need `market.path` alone. Markets that
    // share a path (one request for several pairs) are asked it once.
    virtual QStringList paths(const Market &market) const { return {market.path}; }
    // Reads the 2xx replies to paths(market), in that order.
    virtual Outcome decode(const Market &market, const QList<QByteArray> &bodies) const = 0;
    // The exchange's own words in a reply in its documented error form
    // (sent with a 4xx, or by some with a 200); empty when it is not one.
    // By default the usual members: "message", "msg", "error", "reason".
    virtual QString errorOf(const ReplyJson &reply) const;
    // The same read from a reply's body; empty when it is no JSON error.
    QString errorText(const QByteArray &body) const;

    // Bitstamp, OKX, HTX, Gate, Kraken, Coinbase and Binance, in this order.
    static std::vector<std::unique_ptr<LiveSource>> all();

    // Upstream text fit for one log line: no control characters, not too long.
    static QString printable(const QString &text);
    // Any JSON value as printable text: a string as it stands, else compact JSON.
    static QString text(const ReplyJson &value);
    // A finite number, sent as a JSON number or as decimal text.
    static std::optional<double> number(const ReplyJson &value);
    // A time sent as a number or as decimal text, in units of `unitMs`
    // milliseconds since the epoch (1000 for seconds), as milliseconds;
    // nothing for anything else or a time before 2009.
    static std::optional<qint64> timestamp(const ReplyJson &value, qint64 unitMs);

protected:
    static Outcome failure(const QString &why) { return {std::nullopt, why}; }
    // The body as JSON, or the reason it is none.
    static std::optional<ReplyJson> parse(const QByteArray &body, QString *error)
    {
        return ReplyJson::parse(body, error);
    }
    // Reads `field` of `object` into `target`; false (with `error` set) when
    // it is missing or not a number.
    static bool read(const ReplyJson &object, std::string_view field, double &target,
                     QString *error);
    // Reads a price or volume that may be absent: missing, null, zero or
    // below leaves `target` empty; false (with `error` set) only when it is
    // there and not a number.
    static bool read(const ReplyJson &object, std::string_view field, std::optional<double> &target,
                     QString *error);
    // Checks what every quote must be to be served (QuoteCheck::refusal).
    static Outcome accept(const LiveQuote &quote);
};
