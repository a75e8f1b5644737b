#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QColor;

// The options `table` and `status` share.
struct CommandOptions
{
    bool json = false;
    bool watch = false;
    // --base-url, else $TARVEX_BASE_URL, else the build setting; checked.
    QUrl baseUrl;

    // Nothing, after printing the reason (prefixed "tarvex-cli <command>:") or the help, when the
    // command should end at once with `*exitCode`.
    static std::optional<CommandOptions> parse(const QStringList &arguments,
                                               const QString &description, int *exitCode);
    // Upper-case "#RRGGBB".
    static QString hexColor(const QColor &color);
};
