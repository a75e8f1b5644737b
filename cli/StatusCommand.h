#pragma once

#include "CliCommand.h"
#include "CommandContext.h"

#include <QStringList>
#include <cstdio>

// `tarvex-cli status [--format F] [--market KEY] [--currency C] [--watch]
// [--alerts]`: the status item's text, for a terminal, a script or a bar.
class StatusCommand
{
public:
    StatusCommand() = delete;

    static CliCommand command();
    // `arguments` starts with the subcommand's name.
    static int run(const QStringList &arguments, CommandContext &context, FILE *out = stdout);
};
