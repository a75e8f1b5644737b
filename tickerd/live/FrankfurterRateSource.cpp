#include "live/FrankfurterRateSource.h"

#include "live/LiveSource.h"

#include <QJsonDocument>
#include <QJsonObject>

FrankfurterRateSource::Outcome FrankfurterRateSource::decode(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return {std::nullopt, QStringLiteral("reply is not a JSON object")};
    }
    const QJsonObject reply = document.object();
    const QJsonValue rates = reply.value(u"rates");
    if (!rates.isObject()) {
        if (reply.contains(u"message")) {
            return {std::nullopt,
                    QStringLiteral("error: %1").arg(LiveSource::text(reply.value(u"message")))};
        }
        return {std::nullopt, QStringLiteral("no \"rates\" in the reply")};
    }
    if (reply.contains(u"base") && reply.value(u"base").toString() != u"USD") {
        return {std::nullopt, QStringLiteral("rates are against %1, not USD")
                                  .arg(LiveSource::text(reply.value(u"base")))};
    }
    const std::optional<double> cny = LiveSource::number(rates.toObject().value(u"CNY"));
    if (!cny) {
        return {std::nullopt, QStringLiteral("no CNY rate in the reply")};
    }
    if (!(*cny >= kLeastRate && *cny <= kMostRate)) {
        return {std::nullopt, QStringLiteral("%1 is no USD/CNY rate (%2 to %3)")
                                  .arg(QString::number(*cny, 'g', 10))
                                  .arg(kLeastRate)
                                  .arg(kMostRate)};
    }
    return {Rate{*cny, LiveSource::printable(reply.value(u"date").toString())}, {}};
}

QString FrankfurterRateSource::errorText(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message = document.object().value(u"message");
    return message.isString() ? QStringLiteral("error: %1").arg(LiveSource::text(message))
                              : QString();
}
