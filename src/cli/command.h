#pragma once
#include "terminal.h"

#include <algorithm>
#include <iosfwd>
#include <string>
#include <vector>

namespace dunvik {

class Archive;

// A failure that the companion reports itself, before the archive is touched.
struct CliFailure {
    std::string message;
    int exitCode = 1;
};

// A command line that does not follow the usage; `what` says in one line what was wrong.
struct UsageError {
    std::string what;
};

// The options a command may take; `OptionTable` names them.
enum class Option {
    ByName,
    Raw,
    Json,
    DryRun,
    Ver2,
    Form,
    Types,
    Game,
    Conflicts,
    Name,
    Force,
    Check,
    NewDictionary,
    TextureFormat,
    Mipmaps,
    NoMipmaps,
    Resize
};

enum class Format { Table, Raw, Json };

// One command line, once its options are read: the words after the command, ARCHIVE first.
struct Invocation {
    std::vector<std::string> words;
    std::vector<Option> options;
    Format format = Format::Table;
    // What --game names after its "=": empty when it names nothing.
    std::string game;
    // The form of archive that --form names (a row of the format table), or --ver2; empty for none.
    std::string form;
    // What --name names after its "=".
    std::string name;
    // What --format names after its "=".
    std::string textureFormat;

    bool Has(Option option) const { return std::find(options.begin(), options.end(), option) != options.end(); }
};

// What a command works with: its command line, its output and the terminal.
struct Context {
    const Invocation& call;
    std::ostream& out;
    TerminalProgress& progress;
    bool outIsTerminal;

    // The archive named by the command line, opened; a repair at the open is told once, and so are
    // the leftovers it could not use.
    Archive OpenArchive() const;
    // The same for a command that changes it, whose refusal names those leftovers itself.
    Archive OpenArchiveToChange() const;
};

}  // namespace dunvik
