#include "live/LiveSource.h"

#include "live/BinanceSource.h"
#include "live/BitstampSource.h"
#include "live/CoinbaseSource.h"
#include "live/GateSource.h"
#include "live/HtxSource.h"
#include "live/KrakenSource.h"
#include "live/OkxSource.h"
#include "live/QuoteCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

QString LiveSource::text(const QJsonValue &value)
{
    if (value.isString()) {
        return printable(value.toString());
    }
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'g', 17);
    }
    QJsonArray wrapper{value};
    const QByteArray json = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return printable(QString::fromUtf8(json.mid(1, json.size() - 2)));
}

std::optional<QJsonValue> LiveSource::parse(const QByteArray &body, QString *error)
{
    // One reply often serves several markets (Kraken's and Binance's both
    // pairs), each read from it in turn: it is parsed once.
    thread_local QByteArray lastBody;
    thread_local QJsonValue lastValue;
    if (!lastBody.isNull() && body == lastBody) {
        return lastValue;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("reply is not JSON (%1 at offset %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    lastBody = body;
    lastValue = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    return lastValue;
}

std::optional<double> LiveSource::number(const QJsonValue &value)
{
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        // Decimal text with "." whatever the locale, as QString::toDouble reads
        // it, blanks around it allowed; read without a detour through QLocale.
        const QString text = value.toString();
        const QStringView trimmed = QStringView(text).trimmed();
        char ascii[64];
        if (trimmed.isEmpty() || trimmed.size() >= qsizetype(sizeof(ascii))) {
            return std::nullopt;
        }
        qsizetype length = 0;
        for (const QChar c : trimmed) {
            if (c.unicode() >= 0x80) {
                return std::nullopt;
            }
            ascii[length++] = char(c.unicode());
        }
        const char *first = ascii[0] == '+' ? ascii + 1 : ascii;
        const char *last = ascii + length;
        const auto [end, error] = std::from_chars(first, last, result);
        if (error != std::errc() || end != last) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<qint64> LiveSource::timestamp(const QJsonValue &value, qint64 unitMs)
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

bool LiveSource::read(const QJsonObject &object, const QString &field, double &target,
                      QString *error)
{
    const QJsonValue value = object.value(field);
    if (value.isUndefined() || value.isNull()) {
        *error = QStringLiteral("no \"%1\" in the reply").arg(field);
        return false;
    }
    const std::optional<double> read = number(value);
    if (!read) {
        *error = QStringLiteral("\"%1\" is not a price").arg(field);
        return false;
    }
    target = *read;
    return true;
}

bool LiveSource::read(const QJsonObject &object, const QString &field,
                      std::optional<double> &target, QString *error)
{
    target.reset();
    const QJsonValue value = object.value(field);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    const std::optional<double> read = number(value);
    if (!read) {
        *error = QStringLiteral("\"%1\" is not a price").arg(field);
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

QString LiveSource::errorOf(const QJsonValue &reply) const
{
    const QJsonObject object = reply.toObject();
    for (const char *member : {"message", "msg", "error", "reason"}) {
        const QJsonValue value = object.value(QLatin1StringView(member));
        if (value.isString() && !value.toString().trimmed().isEmpty()) {
            return QStringLiteral("error: %1").arg(text(value));
        }
    }
    return {};
}

QString LiveSource::errorText(const QByteArray &body) const
{
    QString ignored;
    const std::optional<QJsonValue> json = parse(body, &ignored);
    return json ? errorOf(*json) : QString();
}
