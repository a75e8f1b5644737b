#pragma once

#include "market/DisplayCurrency.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QColor;

// The options `table` and `status` share, and the bar options of `status`.
struct CommandOptions
{
    enum class Format
    {
        Plain,
        Json,
        Waybar, // a custom module's JSON line
        Polybar // a line with %{F#rrggbb} colour tags
    };
    // What a command offers beyond the shared options.
    enum class Offer
    {
        Table,
        Status // --format and --market as well
    };

    Format format = Format::Plain;
    bool watch = false;
    // The price alerts are checked only when asked: a read leaves the settings alone.
    bool alerts = false;
    // `table --trend`: a column with each market's last 24 hours.
    bool trend = false;
    // For this call only, over the stored choice; null / nothing: the stored one.
    QString market;
    std::optional<DisplayCurrency> currency;
    // --base-url, else $TARVEX_BASE_URL, else the user's server socket,
    // else the build setting; checked.
    QUrl baseUrl;
    // Neither --base-url nor $TARVEX_BASE_URL: the address is the user's own
    // server's, which a failed fetch tells how to start.
    bool defaultAddress = false;

    bool json() const { return format == Format::Json; }

    // Nothing, after printing the reason (prefixed "tarvex-cli <command>:") or the help, when the
    // command should end at once with `*exitCode`.
    static std::optional<CommandOptions> parse(const QStringList &arguments,
                                               const QString &description, int *exitCode,
                                               Offer offer = Offer::Table);
    // Upper-case "#RRGGBB".
    static QString hexColor(const QColor &color);
};
