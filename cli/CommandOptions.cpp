#include "CommandOptions.h"

#include "BaseUrlOption.h"
#include "CliCommand.h"
#include "market/MarketCatalogue.h"

#include <QColor>
#include <QCommandLineParser>
#include <cstdio>

namespace {

std::optional<CommandOptions::Format> formatNamed(const QString &name)
{
    using Format = CommandOptions::Format;
    const QList<std::pair<QString, Format>> formats{{QStringLiteral("plain"), Format::Plain},
                                                    {QStringLiteral("json"), Format::Json},
                                                    {QStringLiteral("waybar"), Format::Waybar},
                                                    {QStringLiteral("polybar"), Format::Polybar}};
    for (const auto &[formatName, format] : formats) {
        if (name == formatName) {
            return format;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<CommandOptions> CommandOptions::parse(const QStringList &arguments,
                                                    const QString &description, int *exitCode,
                                                    Offer offer)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("plain (the default), json, waybar (a custom module's JSON) or polybar "
                       "(a line with colour tags)."),
        QStringLiteral("format"));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral("Keep refreshing on the stored interval until interrupted."));
    const QCommandLineOption alerts(
        QStringLiteral("alerts"),
        QStringLiteral("Check the price alerts after each refresh, as the tray program does: "
                       "fired alerts are shown and marked in the settings. Without it the "
                       "settings are only read."));
    const QCommandLineOption market(
        QStringLiteral("market"),
        QStringLiteral("Show this market (an agent key such as okcoin_ltc) instead of the "
                       "stored status-bar market."),
        QStringLiteral("key"));
    const QCommandLineOption currency(
        QStringLiteral("currency"),
        QStringLiteral("Show prices in USD or CNY instead of the stored currency."),
        QStringLiteral("USD|CNY"));
    const QCommandLineOption trend(
        QStringLiteral("trend"),
        QStringLiteral("Add a column with each market's last 24 hours as a line of block "
                       "characters, from the ticker server's history."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(json);
    if (offer == Offer::Status) {
        parser.addOption(format);
    }
    parser.addOption(watch);
    parser.addOption(alerts);
    if (offer == Offer::Status) {
        parser.addOption(market);
    }
    parser.addOption(currency);
    if (offer == Offer::Table) {
        parser.addOption(trend);
    }
    parser.addOption(BaseUrlOption::option());
    parser.addOption(help);
    const QString name = arguments.value(0);
    const auto refuse = [&](const QString &why) -> std::optional<CommandOptions> {
        std::fprintf(stderr, "tarvex-cli %s: %s\n", qPrintable(name), qPrintable(why));
        *exitCode = 2;
        return std::nullopt;
    };
    if (!parser.parse(arguments)) {
        return refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(CliCommand::helpText(parser, name)), stdout);
        *exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("Unexpected argument: %1")
                          .arg(parser.positionalArguments().constFirst()));
    }
    CommandOptions options;
    if (offer == Offer::Status && parser.isSet(format)) {
        const auto named = formatNamed(parser.value(format));
        if (!named) {
            return refuse(QStringLiteral("Unknown format: %1 (plain, json, waybar or polybar)")
                              .arg(parser.value(format)));
        }
        if (parser.isSet(json) && *named != Format::Json) {
            return refuse(
                QStringLiteral("--json and --format %1 disagree").arg(parser.value(format)));
        }
        options.format = *named;
    } else if (parser.isSet(json)) {
        options.format = Format::Json;
    }
    if (offer == Offer::Status && parser.isSet(market)) {
        // The catalogue's keys only: the status item offers no other.
        options.market = parser.value(market);
        if (!MarketCatalogue::namesByKey().contains(options.market)) {
            return refuse(
                QStringLiteral("Unknown market: %1 (one of: %2)")
                    .arg(options.market, MarketCatalogue::marketKeys().join(QStringLiteral(", "))));
        }
    }
    if (parser.isSet(currency)) {
        options.currency = currencyFromCode(parser.value(currency).toUpper());
        if (!options.currency) {
            return refuse(
                QStringLiteral("Unknown currency: %1 (USD or CNY)").arg(parser.value(currency)));
        }
    }
    QString error;
    const std::optional<QUrl> baseUrl =
        BaseUrlOption::resolve(parser, &error, &options.defaultAddress);
    if (!baseUrl) {
        return refuse(error);
    }
    options.watch = parser.isSet(watch);
    options.alerts = parser.isSet(alerts);
    options.trend = offer == Offer::Table && parser.isSet(trend);
    options.baseUrl = *baseUrl;
    return options;
}

QString CommandOptions::hexColor(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}
