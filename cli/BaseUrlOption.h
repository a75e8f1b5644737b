#pragma once

#include "market/TickerServerAddress.h"

#include <QCommandLineOption>
#include <QString>
#include <QUrl>
#include <optional>

class QCommandLineParser;

// --base-url, shared by the subcommands that talk to the ticker server:
// the option wins over $TARVEX_BASE_URL, which wins over the user's own
// server socket, then the build setting (TickerServerAddress).
class BaseUrlOption
{
public:
    BaseUrlOption() = delete;

    static QCommandLineOption option();
    // The base URL in force, or nothing (and `error` set) when it is not a
    // usable http(s) or unix: address. `byDefault` is set when neither the
    // option nor the environment named it: then it is the user's own server.
    static std::optional<QUrl> resolve(const QCommandLineParser &parser, QString *error,
                                       bool *byDefault = nullptr);
    // The same with the environment given rather than read.
    static std::optional<QUrl> resolve(const QCommandLineParser &parser,
                                       const TickerServerAddress::Inputs &inputs, QString *error,
                                       bool *byDefault = nullptr);
};
