#include "presentation/StatusBarLabel.h"

#include "market/MarketCatalogue.h"
#include "presentation/StatusText.h"

QStringList StatusBarLabel::extraMarkets(const QStringList &stored, const QString &statusAgentKey)
{
    const QStringList known = MarketCatalogue::marketKeys();
    QStringList extras;
    for (const QString &key : stored) {
        if (extras.size() == kMaxExtraMarkets) {
            break;
        }
        if (known.contains(key) && key != statusAgentKey && !extras.contains(key)) {
            extras.append(key);
        }
    }
    return extras;
}

QList<StatusBarLabel::Part> StatusBarLabel::parts(const MarketQuoteMap &records,
                                                  const QString &statusAgentKey,
                                                  const QStringList &extraKeys,
                                                  std::optional<DisplayCurrency> currency,
                                                  const PriceDecimals &decimals)
{
    const QMap<QString, QString> names = MarketCatalogue::namesByKey();
    QList<Part> result;
    for (const QString &key : QStringList{statusAgentKey} + extraKeys) {
        const MarketQuote *market = StatusText::statusMarket(records, key);
        const QString price = StatusText::statusMarketPrice(market, currency, decimals);
        if (price.isNull()) {
            continue;
        }
        result.append(
            {key, names.value(key) + u' ' + price, price, StatusText::statusColor(market)});
    }
    return result;
}

QString StatusBarLabel::joined(const QList<Part> &parts)
{
    QStringList texts;
    for (const Part &part : parts) {
        texts.append(part.text);
    }
    return texts.join(kSeparator);
}
