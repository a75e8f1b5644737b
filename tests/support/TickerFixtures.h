#pragma once

#include "market/TickerValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>

// Small readers and makers of ticker data for the tests' tables.
namespace TickerFixtures {

// A table cell as a ticker value: text stays text, a number a number, an
// invalid QVariant a value the server left out.
inline TickerValue valueOf(const QVariant &v)
{
    if (!v.isValid()) {
        return {};
    }
    if (v.typeId() == QMetaType::QString) {
        return TickerValue(v.toString());
    }
    return TickerValue(v.toDouble());
}

// The ticker of a served document filed under `key`; empty when there is none.
inline QJsonObject tickerOf(const QJsonObject &document, const QString &key)
{
    for (const QJsonValue &entry : document.value(QStringLiteral("tickers")).toArray()) {
        if (entry.toObject().value(QStringLiteral("exchange_alias")).toString() == key) {
            return entry.toObject();
        }
    }
    return {};
}

// The keys of a served document's tickers, in the document's order.
inline QStringList keysOf(const QJsonObject &document)
{
    QStringList keys;
    for (const QJsonValue &entry : document.value(QStringLiteral("tickers")).toArray()) {
        keys.append(entry.toObject().value(QStringLiteral("exchange_alias")).toString());
    }
    return keys;
}

} // namespace TickerFixtures
