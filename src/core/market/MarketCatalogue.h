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

    // Market name -> market key, every market of the catalogue.
    static QMap<QString, QString> keysByName();
    // Market key -> market name, every market of the catalogue.
    static QMap<QString, QString> namesByKey();
    // The six column labels of the market table, in order, untranslated.
    static QStringList columnTitles();
    // The same, in the user's language.
    static QStringList translatedColumnTitles();

    // The keys and the names in catalogue order; this is the order in which
    // menus and rebuilt lists yield markets.
    static QStringList marketKeys();
    static QStringList marketNames();
    // The nineteen the program was designed with, first in the catalogue,
    // and the markets added after them (in no default selection; the General
    // pane lists them in a section of their own).
    static QStringList designMarketKeys();
    static QStringList addedMarketKeys();

    // A key ending in "ltc" is a Litecoin market; every other one is Bitcoin.
    static bool isLitecoinKey(const QString &key);
};
