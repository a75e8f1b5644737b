#include "CliCommand.h"
#include "CommandContext.h"
#include "HistoryCommand.h"
#include "SnapshotCommand.h"
#include "StatusCommand.h"
#include "TableCommand.h"
#include "TarvexConfig.h"
#include "TerminalOutput.h"
#include "language/Translations.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// A new subcommand: include its header above and add its command() here.
QList<CliCommand> commands()
{
    return {
        SnapshotCommand::command(),
        TableCommand::command(),
        StatusCommand::command(),
        HistoryCommand::command(),
    };
}

void printUsage(FILE *to)
{
    std::fputs("Usage: tarvex-cli <command> [options]\n\nCommands:\n", to);
    for (const CliCommand &command : commands()) {
        std::fprintf(to, "  %-10s %s\n", qPrintable(command.name), qPrintable(command.summary));
    }
    std::fputs("\n\"tarvex-cli <command> --help\" describes a command's options.\n", to);
    std::fprintf(to,
                 "The ticker server is --base-url, else $TARVEX_BASE_URL, else your own server's\n"
                 "socket unix:$XDG_RUNTIME_DIR/tarvex/tickerd.sock where it is there (a socket of\n"
                 "yours in a directory only you can write to), else %s: an http:// or\n"
                 "https:// address, or unix:/path/to/socket (unix:/path/to/socket:/path/ for\n"
                 "requests below a path) for a server on a unix domain socket.\n",
                 TARVEX_BASE_URL);
}

// Diagnostics quote the server too (a reason phrase, an address): they reach
// the terminal with their control characters made visible.
void writeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line =
        TerminalOutput::visible(qFormatLogMessage(type, context, message)).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(writeMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvex-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));
    Translations::install();

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    // What the commands run on, built once here and handed down.
    CommandContext context(SettingsStore::standardFilePath());
    const QString &name = arguments.first();
    if (name == u"--help" || name == u"-h" || name == u"help") {
        if (arguments.size() > 1) {
            for (const CliCommand &command : commands()) {
                if (command.name == arguments[1]) {
                    return command.run({command.name, QStringLiteral("--help")}, context);
                }
            }
        }
        printUsage(stdout);
        return 0;
    }
    if (name == u"--version") {
        std::printf("tarvex-cli %s\n", TARVEX_VERSION);
        return 0;
    }
    for (const CliCommand &command : commands()) {
        if (command.name == name) {
            return command.run(arguments, context);
        }
    }
    std::fprintf(stderr, "tarvex-cli: unknown command \"%s\"\n\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
