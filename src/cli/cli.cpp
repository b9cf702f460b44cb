#include "cli.h"

#include "archive/text.h"
#include "build_config.h"
#include "command_line.h"
#include "command_table.h"
#include "completion.h"
#include "game/mods.h"
#include "platform/cp1252.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "stdout_buffer.h"
#include "terminal.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <ostream>
#include <unistd.h>

namespace dunvik {
namespace {

// `COMMAND --help`, with --help before any "--" that ends the options.
bool AsksForHelp(const std::vector<std::string>& args)
{
    auto optionsEnd = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin() + 1, optionsEnd, "--help") != optionsEnd;
}

int Run(const std::vector<std::string>& args, std::ostream& out, TerminalProgress& progress, bool outIsTerminal)
{
    if (args.empty())
        throw UsageError{"Aucune commande donnée."};
    const Command* command = FindCommand(args[0]);
    if (!command)
        throw UsageError{"Commande inconnue : " + PrintableUtf8(args[0])};
    if (AsksForHelp(args)) {
        out << CommandHelp(*command);
        return 0;
    }
    // The commands that write (those with a final text) stop at their next check on a signal, so
    // that they undo or finish their work; the others just end. Caught before anything slow, so
    // that no signal finds the default action once the command has begun.
    if (!command->finalText.empty())
        CatchInterruptions();
    Invocation call = Parse(*command, args);
    if (command->check)
        command->check(call);
    Context context{call, out, progress, outIsTerminal};
    int code = command->run(context);
    progress.End();
    // Each changing command looks for a signal last just before its commit: one that came after it
    // finds the change made, which is reported as done, so that a script does not make it twice.
    if (!command->finalText.empty() && !call.Has(Option::DryRun))
        out << command->finalText << '\n';
    return code;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressToErr,
           bool outIsTerminal)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << UsageText();
        return 0;
    }
    if (!args.empty() && args[0] == "--complete") {
        WriteCompletions({args.begin() + 1, args.end()}, out);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "dunvik-cli " DUNVIK_VERSION "\n";
        return 0;
    }
    HandModWorkToTheirStore();
    TerminalProgress progress(err, progressToErr);
    try {
        return Run(args, out, progress, outIsTerminal);
    } catch (const UsageError& usage) {
        err << WithoutControlCharacters(usage.what) << '\n' << UsageText();
        return 2;
    } catch (const CliFailure& failure) {
        progress.End();
        err << WithoutControlCharacters(failure.message) << '\n';
        return failure.exitCode;
    } catch (const std::exception& error) {
        progress.End();
        err << WithoutControlCharacters(ErrorBoxText(error)) << '\n';
        return 1;
    }
}

int RunCliOnStandardStreams(const std::vector<std::string>& args)
{
    // Past a file-size limit a write comes back short and reports "Disque plein" instead of the
    // signal ending the process half-way; a closed pipe shows as EPIPE on the write, so a change
    // is never cut short by its progress output.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    DescriptorBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    int code = RunCli(args, out, std::cerr, ::isatty(STDERR_FILENO) != 0, ::isatty(STDOUT_FILENO) != 0);
    out.flush();
    if (buffer.Error() == EPIPE) {
        // The reader has gone: end quietly, as any filter does.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    if (buffer.Error() != 0) {
        std::cerr << "Erreur d'écriture sur la sortie standard : " << ErrorBoxText(IoErrorFromErrno(buffer.Error()))
                  << '\n';
        return 1;
    }
    return code;
}

}  // namespace dunvik
