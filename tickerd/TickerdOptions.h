#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// The command line of tarvex-tickerd.
struct TickerdOptions
{
    QHostAddress bind = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    std::optional<quint32> seed;
    double usdToCny = 0;
    QString fixture;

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
