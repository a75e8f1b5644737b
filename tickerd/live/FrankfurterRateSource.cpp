#include "live/FrankfurterRateSource.h"

#include "live/LiveSource.h"
#include "live/ReplyJson.h"

FrankfurterRateSource::Outcome FrankfurterRateSource::decode(const QByteArray &body)
{
    QString ignored;
    const std::optional<ReplyJson> document = ReplyJson::parse(body, &ignored);
    if (!document || !document->isObject()) {
        return {std::nullopt, QStringLiteral("reply is not a JSON object")};
    }
    const ReplyJson &reply = *document;
    const ReplyJson rates = reply.value("rates");
    if (!rates.isObject()) {
        if (reply.contains("message")) {
            return {std::nullopt,
                    QStringLiteral("error: %1").arg(LiveSource::text(reply.value("message")))};
        }
        return {std::nullopt, QStringLiteral("no \"rates\" in the reply")};
    }
    if (reply.contains("base") && reply.value("base").toString() != u"USD") {
        return {std::nullopt, QStringLiteral("rates are against %1, not USD")
                                  .arg(LiveSource::text(reply.value("base")))};
    }
    const std::optional<double> cny = LiveSource::number(rates.value("CNY"));
    if (!cny) {
        return {std::nullopt, QStringLiteral("no CNY rate in the reply")};
    }
    if (!(*cny >= kLeastRate && *cny <= kMostRate)) {
        return {std::nullopt, QStringLiteral("%1 is no USD/CNY rate (%2 to %3)")
                                  .arg(QString::number(*cny, 'g', 10))
                                  .arg(kLeastRate)
                                  .arg(kMostRate)};
    }
    return {Rate{*cny, LiveSource::printable(reply.value("date").toString())}, {}};
}

QString FrankfurterRateSource::errorText(const QByteArray &body)
{
    QString ignored;
    const std::optional<ReplyJson> document = ReplyJson::parse(body, &ignored);
    const ReplyJson message = document ? document->value("message") : ReplyJson();
    return message.isString() ? QStringLiteral("error: %1").arg(LiveSource::text(message))
                              : QString();
}
