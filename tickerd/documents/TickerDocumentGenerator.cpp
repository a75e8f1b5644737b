#include "documents/TickerDocumentGenerator.h"

#include <QJsonArray>
#include <cmath>
#include <numbers>

namespace {

// Per-step volatility of the last price, and the widest bid/ask half-spread.
constexpr double kVolatility = 0.004;
constexpr double kHalfSpread = 0.0015;

double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

const QList<TickerDocumentGenerator::Market> &TickerDocumentGenerator::markets()
{
    static const QList<Market> all = {
        {QStringLiteral("mtgox"), QStringLiteral("MtGox"), QStringLiteral("BTCUSD"), 880.0, 21500},
        {QStringLiteral("bitstamp"), QStringLiteral("Bitstamp"), QStringLiteral("BTCUSD"), 700.0,
         18200},
        {QStringLiteral("btcchina"), QStringLiteral("BTC China"), QStringLiteral("BTCCNY"), 722.0,
         42800},
        {QStringLiteral("btc_e"), QStringLiteral("BTC-e"), QStringLiteral("BTCUSD"), 682.0, 15300},
        {QStringLiteral("goxbtc"), QStringLiteral("GoxBTC"), QStringLiteral("BTCCNY"), 725.0, 950},
        {QStringLiteral("bter"), QStringLiteral("Bter"), QStringLiteral("BTCCNY"), 712.0, 1200},
        {QStringLiteral("okcoin"), QStringLiteral("OKCoin"), QStringLiteral("BTCCNY"), 716.0,
         30500},
        {QStringLiteral("rmbtb"), QStringLiteral("RMBTB"), QStringLiteral("BTCCNY"), 708.0, 640},
        {QStringLiteral("796future"), QStringLiteral("796"), QStringLiteral("BTCUSD"), 719.0, 3100},
        {QStringLiteral("fxbtc"), QStringLiteral("FXBTC"), QStringLiteral("BTCCNY"), 713.0, 2300},
        {QStringLiteral("btc_e_ltc"), QStringLiteral("BTC-e"), QStringLiteral("LTCUSD"), 22.6,
         98000},
        {QStringLiteral("okcoin_ltc"), QStringLiteral("OKCoin"), QStringLiteral("LTCCNY"), 24.6,
         152000},
        {QStringLiteral("fxbtc_ltc"), QStringLiteral("FXBTC"), QStringLiteral("LTCCNY"), 24.2,
         8700},
        {QStringLiteral("bter_ltc"), QStringLiteral("Bter"), QStringLiteral("LTCCNY"), 24.4, 11200},
        {QStringLiteral("btcig"), QStringLiteral("BTCig"), QStringLiteral("BTCUSD"), 690.0, 420},
        {QStringLiteral("huobi"), QStringLiteral("Huobi"), QStringLiteral("BTCCNY"), 718.0, 51000},
        {QStringLiteral("chbtc"), QStringLiteral("CHBTC"), QStringLiteral("BTCCNY"), 717.0, 7600},
        {QStringLiteral("btc100"), QStringLiteral("BTC100"), QStringLiteral("BTCCNY"), 714.0, 1800},
        {QStringLiteral("btc100_ltc"), QStringLiteral("BTC100"), QStringLiteral("LTCCNY"), 24.3,
         6900},
        // The markets added since, at prices beside the others of this walk.
        {QStringLiteral("kraken"), QStringLiteral("Kraken"), QStringLiteral("BTCUSD"), 701.0, 2600},
        {QStringLiteral("kraken_ltc"), QStringLiteral("Kraken"), QStringLiteral("LTCUSD"), 22.7,
         31000},
        {QStringLiteral("coinbase"), QStringLiteral("Coinbase"), QStringLiteral("BTCUSD"), 703.0,
         9800},
        {QStringLiteral("coinbase_ltc"), QStringLiteral("Coinbase"), QStringLiteral("LTCUSD"), 22.8,
         54000},
        {QStringLiteral("binance"), QStringLiteral("Binance"), QStringLiteral("BTCUSDT"), 702.0,
         14100},
        {QStringLiteral("binance_ltc"), QStringLiteral("Binance"), QStringLiteral("LTCUSDT"), 22.75,
         121000},
    };
    return all;
}

TickerDocumentGenerator::TickerDocumentGenerator(quint32 seed, double usdToCny)
    : m_random(seed)
    , m_usdToCny(usdToCny)
{
    for (const Market &market : markets()) {
        Reading start;
        start.last = market.startUsd;
        start.high = market.startUsd * 1.03;
        start.low = market.startUsd * 0.97;
        start.bid = market.startUsd * (1 - kHalfSpread);
        start.ask = market.startUsd * (1 + kHalfSpread);
        start.volume = market.startVolume;
        m_states.append({start, start});
    }
}

double TickerDocumentGenerator::gaussian()
{
    // Box-Muller on our own generator, so a seed gives the same walk everywhere.
    const double u1 = 1.0 - m_random.generateDouble(); // (0, 1]
    const double u2 = m_random.generateDouble();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

TickerDocumentGenerator::Reading TickerDocumentGenerator::step(const Reading &from)
{
    Reading to;
    to.last = cents(from.last * std::exp(kVolatility * gaussian()));
    to.high = std::max(from.high, to.last);
    to.low = std::min(from.low, to.last);
    to.bid = cents(to.last * (1 - kHalfSpread * m_random.generateDouble()));
    to.ask = cents(to.last * (1 + kHalfSpread * m_random.generateDouble()));
    to.volume = std::round((from.volume + from.volume * 0.002 * std::abs(gaussian())) * 1e4) / 1e4;
    return to;
}

QJsonObject TickerDocumentGenerator::price(double usd) const
{
    return {{QStringLiteral("usd"), cents(usd)}, {QStringLiteral("cny"), cents(usd * m_usdToCny)}};
}

QJsonObject TickerDocumentGenerator::next(const QDateTime &now)
{
    QJsonArray tickers;
    for (qsizetype i = 0; i < m_states.size(); ++i) {
        State &state = m_states[i];
        state.previous = state.current;
        state.current = step(state.current);
        const Market &market = markets().at(i);
        const Reading &current = state.current;
        const Reading &was = state.previous;
        tickers.append(QJsonObject{
            {QStringLiteral("symbol"), market.symbol},
            {QStringLiteral("exchange"), market.exchange},
            {QStringLiteral("exchange_alias"), market.key},
            {QStringLiteral("volume"), current.volume},
            {QStringLiteral("prev_volume"), was.volume},
            {QStringLiteral("last"), price(current.last)},
            {QStringLiteral("high"), price(current.high)},
            {QStringLiteral("low"), price(current.low)},
            {QStringLiteral("bid"), price(current.bid)},
            {QStringLiteral("ask"), price(current.ask)},
            {QStringLiteral("prev_last"), price(was.last)},
            {QStringLiteral("prev_high"), price(was.high)},
            {QStringLiteral("prev_low"), price(was.low)},
            {QStringLiteral("prev_bid"), price(was.bid)},
            {QStringLiteral("prev_ask"), price(was.ask)},
        });
    }
    return {{QStringLiteral("tickers"), tickers},
            {QStringLiteral("time"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
}

QList<double> TickerDocumentGenerator::lastPrices() const
{
    QList<double> prices;
    prices.reserve(m_states.size());
    for (const State &state : m_states) {
        prices.append(state.current.last);
    }
    return prices;
}
