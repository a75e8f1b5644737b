#include "cli/StatusCommand.h"

#include "app/DefaultSettings.h"
#include "cli/CommandOptions.h"
#include "cli/RefreshLoop.h"
#include "cli/TerminalOutput.h"
#include "platform/SettingsStore.h"
#include "statusbar/StatusText.h"

#include <QJsonDocument>

QString StatusCommand::renderText(const StatusText &status, bool color)
{
    if (status.text.isNull()) {
        return QStringLiteral("\n");
    }
    const QString text = TerminalOutput::visible(status.text);
    return (color ? TerminalOutput::colored(text, status.color) : text) + u'\n';
}

QJsonObject StatusCommand::renderJson(const StatusText &status)
{
    return {{QStringLiteral("text"),
             status.text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(status.text)},
            {QStringLiteral("color"), CommandOptions::hexColor(status.color)}};
}

CliCommand StatusCommand::command()
{
    return {QStringLiteral("status"), QStringLiteral("Print the status item's text and colour."),
            [](const QStringList &arguments) { return run(arguments); }};
}

int StatusCommand::run(const QStringList &arguments, FILE *out)
{
    int exitCode = 0;
    const auto options = CommandOptions::parse(
        arguments, QStringLiteral("The status item's text: the status-bar market's last price."),
        &exitCode);
    if (!options) {
        return exitCode;
    }

    SettingsStore &store = SettingsStore::standard();
    DefaultSettings::registerDefaults(store);
    TerminalOutput output(out);

    const auto show = [&](const TickerSnapshot &snapshot) {
        const StatusText status = StatusText::fromSettings(snapshot.records, store);
        if (options->json) {
            output.write(TerminalOutput::visible(QString::fromUtf8(
                             QJsonDocument(renderJson(status)).toJson(QJsonDocument::Compact))) +
                         u'\n');
        } else if (options->watch && output.isTerminal()) {
            output.showFrame(renderText(status, output.useColor()));
        } else {
            // In a pipe each refresh is just the next line: an empty line
            // already means "no price", so there is no separator.
            output.write(renderText(status, output.useColor()));
        }
    };

    TVXAPIClient client(options->baseUrl);
    RefreshLoop loop(client, store);
    if (!options->watch) {
        return loop.runOnce(show);
    }
    return loop.runWatching(show, [](const QString &) {});
}
