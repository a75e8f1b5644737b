#include "presentation/TableFooter.h"

namespace {

QString sourcesText(const std::optional<SourceCounts> &sources)
{
    if (!sources) {
        //: The server answered without the markets chosen, and says nothing of its exchanges.
        return TableFooter::tr("服务器没有发送所选市场的数据");
    }
    const QString total = QString::number(sources->total);
    if (sources->waiting > 0) {
        //: %1 exchanges polled, %2 of them have not answered since the server started.
        return TableFooter::tr("服务器在等待交易所的首次回应(%1 个中 %2 个)")
            .arg(total, QString::number(sources->waiting));
    }
    if (sources->total > 0 && sources->failing >= sources->total) {
        //: %1: how many exchanges the server polls; every one failed at its last poll.
        return TableFooter::tr("服务器连不上任何交易所(%1 个全部失败)").arg(total);
    }
    if (sources->failing > 0) {
        //: %1 exchanges polled, %2 of them failed at their last poll.
        return TableFooter::tr("没有交易所提供所选市场(%1 个交易所中 %2 个失败)")
            .arg(total, QString::number(sources->failing));
    }
    return TableFooter::tr("没有交易所提供所选市场");
}

} // namespace

TableFooter TableFooter::of(const Input &input)
{
    TableFooter footer;
    const MarketQuoteMap &records = input.snapshot.records;
    bool anyRecord = false;
    bool anyPrice = false;
    for (const QString &key : input.marketKeys) {
        const auto it = records.constFind(key);
        if (it != records.constEnd()) {
            anyRecord = true;
            anyPrice = !it->lastPrice().inCurrency(input.currency).isAbsent();
            if (anyPrice) {
                break;
            }
        }
    }
    const std::optional<UsdCnyRate> &rate = input.snapshot.rate;
    const bool yuan = input.currency == DisplayCurrency::Cny;
    if (input.marketKeys.isEmpty()) {
        return footer;
    }
    if (anyPrice) {
        if (yuan && rate && rate->isKnown()) {
            footer.rateLine = rateText(*rate);
            footer.rate = rate;
        }
        return footer;
    }
    if (input.failure) {
        footer.reason = Reason::Unreachable;
        //: %1: the ticker server's address; %2: why the fetch failed.
        footer.reasonText = tr("无法从 %1 取得行情:%2").arg(input.server, input.failure->reason);
    } else if (!input.answered) {
        return footer;
    } else if (!anyRecord) {
        footer.reason = Reason::NoMarkets;
        footer.reasonText = sourcesText(input.snapshot.sources);
    } else if (yuan && rate && !rate->isKnown()) {
        footer.reason = Reason::NoRate;
        footer.reasonText = tr("尚无美元兑人民币汇率,人民币价格暂缺");
    } else {
        footer.reason = Reason::NoPrices;
        footer.reasonText = tr("服务器没有发送所选市场的价格");
    }
    return footer;
}

QString TableFooter::serverAddress(const QUrl &baseUrl)
{
    return baseUrl.adjusted(QUrl::RemoveUserInfo).toDisplayString();
}

QString TableFooter::rateText(const UsdCnyRate &rate)
{
    const QString number = QString::number(rate.usdCny.doubleValue(), 'f', 2);
    QString text;
    if (rate.fixed) {
        //: The USD/CNY rate, given to the server as a fixed number.
        text = tr("汇率 %1(固定)").arg(number);
    } else if (rate.date.isAbsent()) {
        //: The USD/CNY rate yuan prices are made with, of no known day.
        text = tr("汇率 %1").arg(number);
    } else {
        //: The USD/CNY rate yuan prices are made with, and the day it is of.
        text = tr("汇率 %1 · %2").arg(number, rate.date.toString());
    }
    //: A USD/CNY rate more than seven days old: yuan prices are stale.
    return rate.stale ? tr("%1(已过期)").arg(text) : text;
}

QString TableFooter::code(Reason reason)
{
    switch (reason) {
    case Reason::None:
        break;
    case Reason::Unreachable:
        return QStringLiteral("unreachable");
    case Reason::NoMarkets:
        return QStringLiteral("no-markets");
    case Reason::NoRate:
        return QStringLiteral("no-rate");
    case Reason::NoPrices:
        return QStringLiteral("no-prices");
    }
    return {};
}

QStringList TableFooter::lines(const QString &startHint) const
{
    QStringList lines;
    if (!reasonText.isNull()) {
        lines << reasonText;
    }
    if (reason == Reason::Unreachable && !startHint.isEmpty()) {
        lines << startHint;
    }
    if (!rateLine.isNull()) {
        lines << rateLine;
    }
    return lines;
}
