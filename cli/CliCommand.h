#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>

class CommandContext;

// One subcommand of tarvex-cli. `run` gets the arguments that follow the
// program name, the subcommand's name first, and what main() built; it
// returns the exit code.
struct CliCommand
{
    QString name;
    QString summary;
    std::function<int(const QStringList &arguments, CommandContext &context)> run;

    // The parser's help, with a usage line that names the subcommand.
    static QString helpText(const QCommandLineParser &parser, const QString &name)
    {
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(u'\n');
        return QStringLiteral("Usage: tarvex-cli %1 [options]").arg(name) + text.mid(end);
    }
};
