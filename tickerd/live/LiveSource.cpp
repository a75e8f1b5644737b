#include "live/LiveSource.h"

#include "live/BinanceSource.h"
#include "live/BitstampSource.h"
#include "live/CoinbaseSource.h"
#include "live/GateSource.h"
#include "live/HtxSource.h"
#include "live/KrakenSource.h"
#include "live/OkxSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("reply is not JSON (%1 at offset %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return QJsonValue(document.object());
}

std::optional<double> LiveSource::number(const QJsonValue &value)
{
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // Decimal text with "." whatever the locale: QString's own reading is the C one.
        result = value.toString().trimmed().toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // No price or volume comes near 1e15; past it a yuan price could overflow.
    if (!std::isfinite(result) || result < 0 || result > 1e15) {
        return std::nullopt;
    }
    return result;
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

LiveSource::Outcome LiveSource::accept(const LiveQuote &quote)
{
    if (!(quote.last > 0)) {
        return failure(QStringLiteral("last price is 0"));
    }
    return {quote, {}};
}
