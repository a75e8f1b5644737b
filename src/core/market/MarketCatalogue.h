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

    // Agent name -> agent key, 19 entries.
    static QMap<QString, QString> agentKeyDict();
    // Agent key -> agent name, 19 entries.
    static QMap<QString, QString> keyAgentDict();
    // The six column labels of the market table, in order, untranslated.
    static QStringList allSubstances();
    // The same, in the user's language.
    static QStringList translatedSubstances();

    // The keys and the names in catalogue order; this is the order in which
    // menus and rebuilt lists yield agents.
    static QStringList agentKeys();
    static QStringList agentNames();

    // A key ending in "ltc" is a Litecoin market; every other one is Bitcoin.
    static bool isLitecoinKey(const QString &key);
};
