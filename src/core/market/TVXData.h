#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The fixed catalogue of markets ("agents"): key <-> display name, and the
// column labels of the market table. Built in; never read from anywhere.
class TVXData
{
public:
    TVXData() = delete;

    // Agent name -> agent key, every market of the catalogue.
    static QMap<QString, QString> agentKeyDict();
    // Agent key -> agent name, every market of the catalogue.
    static QMap<QString, QString> keyAgentDict();
    // The six column labels of the market table, in order, untranslated.
    static QStringList allSubstances();
    // The same, in the user's language.
    static QStringList translatedSubstances();

    // The keys and the names in catalogue order; this is the order in which
    // menus and rebuilt lists yield agents.
    static QStringList agentKeys();
    static QStringList agentNames();
    // The nineteen the program was designed with, first in the catalogue,
    // and the markets added after them (in no default selection; the General
    // pane lists them in a section of their own).
    static QStringList designAgentKeys();
    static QStringList addedAgentKeys();

    // A key ending in "ltc" is a Litecoin market; every other one is Bitcoin.
    static bool isLitecoinKey(const QString &key);
};
