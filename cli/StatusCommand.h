#pragma once

#include "cli/CliCommand.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>

class StatusText;

// `tarvex-cli status [--json] [--watch]`: the status item's text.
class StatusCommand
{
public:
    StatusCommand() = delete;

    static CliCommand command();
    // `arguments` starts with the subcommand's name.
    static int run(const QStringList &arguments, FILE *out = stdout);

    // The text, or an empty line when the status item shows no price.
    static QString renderText(const StatusText &status, bool color);
    // {"text": "￥27" or null, "color": "#16A085"}
    static QJsonObject renderJson(const StatusText &status);
};
