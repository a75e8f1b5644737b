#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The fixed catalogue of markets: key <-> display name, and the
// column labels of the market table. Built in; never read from anywhere.
class MarketCatalogue
{
public:
    MarketCatalogue() = delete;

    // Market name -> market key, 19 entries.
    static QMap<QString, QString> keysByName();
    // Market key -> market name, 19 entries.
    static QMap<QString, QString> namesByKey();
    // The six column labels of the market table, in order, untranslated.
    static QStringList columnTitles();
    // The same, in the user's language.
    static QStringList translatedColumnTitles();

    // The keys and the names in catalogue order; this is the order in which
    // menus and rebuilt lists yield markets.
    static QStringList marketKeys();
    static QStringList marketNames();

    // A key ending in "ltc" is a Litecoin market; every other one is Bitcoin.
    static bool isLitecoinKey(const QString &key);
};
