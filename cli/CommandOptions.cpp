#include "cli/CommandOptions.h"

#include "cli/CliCommand.h"

#include <QColor>
#include <QCommandLineParser>
#include <cstdio>

std::optional<CommandOptions> CommandOptions::parse(const QStringList &arguments,
                                                    const QString &description, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral("Keep refreshing on the stored interval until interrupted."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(json);
    parser.addOption(watch);
    parser.addOption(help);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        *exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        const QString name = arguments.value(0);
        std::fputs(qPrintable(CliCommand::helpText(parser, name)), stdout);
        *exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "unexpected argument: %s\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        *exitCode = 2;
        return std::nullopt;
    }
    CommandOptions options;
    options.json = parser.isSet(json);
    options.watch = parser.isSet(watch);
    return options;
}

QString CommandOptions::hexColor(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}
