#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QUrl>
#include <optional>

class QCommandLineParser;

// --base-url, shared by the subcommands that talk to the ticker server:
// the option wins over $TARVEX_BASE_URL, which wins over the build setting.
class BaseUrlOption
{
public:
    BaseUrlOption() = delete;

    static QCommandLineOption option();
    // The base URL in force, or nothing (and `error` set) when it is not a
    // usable http(s) or unix: address.
    static std::optional<QUrl> resolve(const QCommandLineParser &parser, QString *error);
};
