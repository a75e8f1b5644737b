#include "cli/CommandOptions.h"

#include "cli/BaseUrlOption.h"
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
    QString error;
    const std::optional<QUrl> baseUrl = BaseUrlOption::resolve(parser, &error);
    if (!baseUrl) {
        return refuse(error);
    }
    CommandOptions options;
    options.json = parser.isSet(json);
    options.watch = parser.isSet(watch);
    options.baseUrl = *baseUrl;
    return options;
}

QString CommandOptions::hexColor(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}
