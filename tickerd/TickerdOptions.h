#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The command line of tarvex-tickerd.
struct TickerdOptions
{
    QHostAddress bind = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    // --socket: a unix socket at this path instead of TCP.
    QString socketPath;
    std::optional<quint32> seed;
    double usdToCny = 0;
    QString fixture;
    bool usdToCnyGiven = false;

    // Real prices instead of the simulation.
    bool live = false;
    int pollIntervalSeconds = 10;
    int staleAfterSeconds = 120;
    QMap<QString, QUrl> sources; // --source NAME=URL, by NAME

    // --history: where the price history is kept. By default a database in
    // the state directory with --live, in memory for the simulation, none
    // for a fixture.
    enum class History
    {
        Default,
        Memory,
        None,
        File
    };
    History history = History::Default;
    QString historyPath; // History::File

    struct Parsed;
    // Never exits: --help and errors come back as text and an exit code.
    static Parsed parse(const QStringList &arguments);
};

struct TickerdOptions::Parsed
{
    std::optional<TickerdOptions> options; // empty: print `message`, exit with `exitCode`
    QString message;
    int exitCode = 0;
};
