#include "StatusReport.h"

#include "TerminalOutput.h"
#include "market/MarketCatalogue.h"
#include "market/PriceTrend.h"
#include "presentation/MarketTableModel.h"
#include "presentation/NotificationMarkup.h"
#include "presentation/StatusText.h"
#include "presentation/TableFooter.h"
#include "presentation/TrendColors.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>

namespace {

QString marketName(const QString &marketKey)
{
    return MarketCatalogue::namesByKey().value(marketKey, marketKey);
}

// With the decimals of the status text, so the tool tip reads as the bar does.
QString priceText(const Price &price, DisplayCurrency currency, const PriceDecimals &decimals)
{
    const TickerValue &value = price.inCurrency(currency);
    return currencySign(currency) +
           (value.isAbsent() ? MarketTableModel::absentText() : decimals.format(value));
}

// Waybar reads its texts as Pango markup; the update time and a failure's
// description come from the server. Control characters would break the line.
QString markupEscaped(const QString &text)
{
    // Pango's markup is the notification servers' markup, with quotes besides.
    QString escaped = escapedForNotificationMarkup(text);
    escaped.replace(u'"', QStringLiteral("&quot;"));
    escaped.replace(u'\'', QStringLiteral("&#39;"));
    for (QChar &c : escaped) {
        if (c != u'\n' && c.category() == QChar::Other_Control) {
            c = u'?';
        }
    }
    return escaped;
}

} // namespace

StatusReport StatusReport::fromSnapshot(const TickerSnapshot &snapshot, const QString &marketKey,
                                        std::optional<DisplayCurrency> currency,
                                        std::chrono::seconds staleAfter,
                                        const PriceDecimals &decimals)
{
    const StatusText status = StatusText::compute(snapshot.records, marketKey, currency, decimals);
    StatusReport report;
    report.text = status.text;
    report.color = status.color;
    report.market = marketKey;
    report.currency = currency;
    if (marketKey.isNull()) {
        return report;
    }
    QStringList lines{marketName(marketKey)};
    const MarketQuote *market = StatusText::statusMarket(snapshot.records, marketKey);
    if (!market) {
        report.state = State::Error;
        lines << QCoreApplication::translate("StatusReport", "暂无该市场的数据");
        report.tooltip = lines.join(u'\n');
        return report;
    }
    const bool yuan = currency == DisplayCurrency::Cny;
    const std::optional<UsdCnyRate> &rate = snapshot.rate;
    if (currency && report.text.isNull()) {
        // The record, but no last price in the currency: nothing to show, never a 0.
        report.state = State::Error;
        lines << (yuan && rate && !rate->isKnown()
                      ? QCoreApplication::translate("StatusReport", "尚无美元兑人民币汇率")
                      : QCoreApplication::translate("StatusReport", "暂无该市场的数据"));
        report.tooltip = lines.join(u'\n');
        return report;
    }
    // The same trend as the status item's colour: the yuan prices decide.
    switch (priceTrend(market->preLastPrice().cny(), market->lastPrice().cny())) {
    case 1:
        report.state = State::Up;
        break;
    case -1:
        report.state = State::Down;
        break;
    default:
        report.state = State::Flat;
    }
    if (currency) {
        const QStringList columns = MarketCatalogue::translatedColumnTitles();
        lines << columns.value(1) + u' ' + priceText(market->bidPrice(), *currency, decimals) +
                     u"  " + columns.value(2) + u' ' +
                     priceText(market->askPrice(), *currency, decimals);
    }
    lines << MarketTableModel::updateTimeText(snapshot.updateTime);
    // Yuan prices say which rate they are made with; an old one makes them stale.
    if (yuan && rate && rate->isKnown()) {
        lines << TableFooter::rateText(*rate);
        if (rate->stale) {
            report.state = State::Stale;
        }
    }
    if (!market->age().isAbsent()) {
        report.age = market->age().doubleValue();
        if (*report.age > double(staleAfter.count())) {
            report.state = State::Stale;
            lines << QCoreApplication::translate("StatusReport", "数据已过期(%1秒)")
                         .arg(qint64(*report.age));
        }
    }
    report.tooltip = lines.join(u'\n');
    return report;
}

StatusReport StatusReport::fromFailure(const QString &description, const QString &marketKey,
                                       std::optional<DisplayCurrency> currency)
{
    StatusReport report;
    report.color = TrendColors::statusFlat();
    report.state = State::Error;
    report.market = marketKey;
    report.error = description;
    report.currency = currency;
    QStringList lines;
    if (!marketKey.isNull()) {
        lines << marketName(marketKey);
    }
    lines << QCoreApplication::translate("StatusReport", "更新失败:%1").arg(description);
    report.tooltip = lines.join(u'\n');
    return report;
}

QString StatusReport::className(State state)
{
    switch (state) {
    case State::Up:
        return QStringLiteral("up");
    case State::Down:
        return QStringLiteral("down");
    case State::Flat:
        return QStringLiteral("flat");
    case State::Stale:
        return QStringLiteral("stale");
    case State::Error:
        break;
    }
    return QStringLiteral("error");
}

QColor StatusReport::staleColor()
{
    return QColor(QRgb(0x95A5A6));
}

// A bar keeps its place when there is no price: the sign and a dash.
QString StatusReport::barText() const
{
    if (state == State::Error && text.isNull()) {
        return (currency ? currencySign(*currency) : QString()) + QStringLiteral("--");
    }
    return text.isNull() ? QStringLiteral("") : text;
}

QString StatusReport::render(CommandOptions::Format format, bool terminalColor) const
{
    switch (format) {
    case CommandOptions::Format::Plain:
        return plainLine(terminalColor);
    case CommandOptions::Format::Json:
        return QString::fromUtf8(QJsonDocument(json()).toJson(QJsonDocument::Compact)) + u'\n';
    case CommandOptions::Format::Waybar:
        return QString::fromUtf8(QJsonDocument(waybar()).toJson(QJsonDocument::Compact)) + u'\n';
    case CommandOptions::Format::Polybar:
        break;
    }
    return polybarLine();
}

QString StatusReport::plainLine(bool terminalColor) const
{
    if (text.isNull()) {
        return QStringLiteral("\n");
    }
    return (terminalColor ? TerminalOutput::colored(text, color) : text) + u'\n';
}

QJsonObject StatusReport::json() const
{
    QJsonObject object{
        {QStringLiteral("text"), text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text)},
        {QStringLiteral("color"), CommandOptions::hexColor(color)},
        {QStringLiteral("class"), className(state)},
        {QStringLiteral("market"),
         market.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(market)}};
    if (age) {
        object.insert(QStringLiteral("age"), *age);
    }
    if (state == State::Error && !error.isNull()) {
        object.insert(QStringLiteral("error"), error);
    }
    return object;
}

QJsonObject StatusReport::waybar() const
{
    return {{QStringLiteral("text"), markupEscaped(barText())},
            {QStringLiteral("tooltip"), markupEscaped(tooltip)},
            {QStringLiteral("class"), className(state)}};
}

QString StatusReport::polybarLine() const
{
    const QString shown = barText();
    QColor tag;
    switch (state) {
    case State::Up:
    case State::Down:
        tag = color;
        break;
    case State::Stale:
    case State::Error:
        tag = staleColor();
        break;
    case State::Flat:
        // The bar's own foreground: black would vanish on a dark bar.
        break;
    }
    if (!tag.isValid() || shown.isEmpty()) {
        return shown + u'\n';
    }
    return QStringLiteral("%{F") + tag.name(QColor::HexRgb) + u'}' + shown +
           QStringLiteral("%{F-}\n");
}
