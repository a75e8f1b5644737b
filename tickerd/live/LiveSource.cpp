#include "live/LiveSource.h"

#include "live/BinanceSource.h"
#include "live/BitstampSource.h"
#include "live/CoinbaseSource.h"
#include "live/GateSource.h"
#include "live/HtxSource.h"
#include "live/KrakenSource.h"
#include "live/OkxSource.h"
#include "live/QuoteCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::vector<std::unique_ptr<LiveSource>> LiveSource::all()
{
    std::vector<std::unique_ptr<LiveSource>> sources;
    sources.push_back(std::make_unique<BitstampSource>());
    sources.push_back(std::make_unique<OkxSource>());
    sources.push_back(std::make_unique<HtxSource>());
    sources.push_back(std::make_unique<GateSource>());
    sources.push_back(std::make_unique<KrakenSource>());
    sources.push_back(std::make_unique<CoinbaseSource>());
    sources.push_back(std::make_unique<BinanceSource>());
    return sources;
}

QString LiveSource::printable(const QString &text)
{
    constexpr qsizetype kLimit = 120;
    QString clean;
    for (const QChar c : text) {
        clean += c.isPrint() ? c : u' ';
        if (clean.size() >= kLimit) {
            clean += QStringLiteral("...");
            break;
        }
    }
    return clean.simplified();
}

QString LiveSource::text(const ReplyJson &value)
{
    if (value.isString()) {
        return printable(value.toString());
    }
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'g', 17);
    }
    return printable(value.toJson());
}

namespace {

// Decimal text with "." whatever the locale, as QString::toDouble reads it,
// blanks around it allowed; read without a detour through QLocale.
std::optional<double> decimal(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() >= 64) {
        return std::nullopt;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double result = 0;
    const char *last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, result);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<double> LiveSource::number(const ReplyJson &value)
{
    std::optional<double> result;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        const std::string_view text = value.stringView();
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; })) {
            result = decimal(text);
        } else {
            // Only Unicode blanks around the digits may make such text a number.
            const QString trimmed = value.toString().trimmed();
            if (std::all_of(trimmed.cbegin(), trimmed.cend(),
                            [](QChar c) { return c.unicode() < 0x80; })) {
                result = decimal(trimmed.toStdString());
            }
        }
    }
    if (!result || !std::isfinite(*result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<qint64> LiveSource::timestamp(const ReplyJson &value, qint64 unitMs)
{
    // Bitcoin's first block: anything earlier is no time of a ticker.
    constexpr qint64 kEarliestMs = 1230768000000;
    const std::optional<double> read = number(value);
    if (!read || *read <= 0 || *read > 1e15 / double(unitMs)) {
        return std::nullopt;
    }
    const auto ms = qint64(*read * double(unitMs));
    return ms >= kEarliestMs ? std::optional<qint64>(ms) : std::nullopt;
}

bool LiveSource::read(const ReplyJson &object, std::string_view field, double &target,
                      QString *error)
{
    const ReplyJson value = object.value(field);
    if (value.isUndefined() || value.isNull()) {
        *error = QStringLiteral("no \"%1\" in the reply").arg(QLatin1StringView(field));
        return false;
    }
    const std::optional<double> read = number(value);
    if (!read) {
        *error = QStringLiteral("\"%1\" is not a price").arg(QLatin1StringView(field));
        return false;
    }
    target = *read;
    return true;
}

bool LiveSource::read(const ReplyJson &object, std::string_view field,
                      std::optional<double> &target, QString *error)
{
    target.reset();
    const ReplyJson value = object.value(field);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    const std::optional<double> read = number(value);
    if (!read) {
        *error = QStringLiteral("\"%1\" is not a price").arg(QLatin1StringView(field));
        return false;
    }
    // No price is 0 or below: such a value is one the exchange does not have.
    if (*read > 0) {
        target = read;
    }
    return true;
}

LiveSource::Outcome LiveSource::accept(const LiveQuote &quote)
{
    const QString refusal = QuoteCheck::refusal(quote);
    if (!refusal.isEmpty()) {
        return failure(refusal);
    }
    return {quote, {}};
}

QString LiveSource::errorOf(const ReplyJson &reply) const
{
    for (const char *member : {"message", "msg", "error", "reason"}) {
        const ReplyJson value = reply.value(member);
        if (value.isString() && !value.toString().trimmed().isEmpty()) {
            return QStringLiteral("error: %1").arg(text(value));
        }
    }
    return {};
}

QString LiveSource::errorText(const QByteArray &body) const
{
    QString ignored;
    const std::optional<ReplyJson> json = parse(body, &ignored);
    return json ? errorOf(*json) : QString();
}
