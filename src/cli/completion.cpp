#include "completion.h"

#include "archive/archive.h"
#include "archive/text.h"
#include "command_table.h"
#include "option_table.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <ostream>

namespace dunvik {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The names of the archive's entries that begin with `prefix` (ASCII letters without case), each
// once, read without repairing anything; a name holding a control byte is left out.
void WriteEntryNames(const std::string& imgPath, std::string_view prefix, std::ostream& out)
{
    std::vector<ArchiveEntry> entries;
    try {
        std::unique_ptr<ArchiveFormat> format = FormatOf(imgPath);
        if (!InterruptedWorkFindings(*format).empty())
            return;
        entries = format->ReadDirectory();
    } catch (const std::exception&) {
        return;
    }
    std::vector<std::string> names;
    for (const ArchiveEntry& entry : entries) {
        std::string name = Cp1252ToUtf8(entry.Name());
        if (IsExtractableName(entry.Name()) && EqualsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names)
        out << name << '\n';
}

}  // namespace

void WriteCompletions(const std::vector<std::string>& words, std::ostream& out)
{
    if (words.empty())
        return;
    const std::string& current = words.back();
    if (words.size() == 1) {
        for (const Command& command : Commands())
            if (StartsWith(command.name, current))
                out << command.name << '\n';
        for (std::string_view option : {"--help", "--version"})
            if (StartsWith(option, current) && !current.empty())
                out << option << '\n';
        return;
    }
    const Command* command = FindCommand(words[0]);
    if (!command)
        return;
    // The words before the current one, as the parser reads them: options until "--".
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        if (!optionsEnded && StartsWith(words[i], "--"))
            optionsEnded = words[i] == "--";
        else
            arguments.push_back(words[i]);
    }
    if (!optionsEnded && StartsWith(current, "-")) {
        for (Option option : command->options) {
            if (option == Option::Form) {  // it names a row of the format table
                for (const FormatRow& row : FormatTable())
                    if (std::string named = "--form=" + std::string(row.name); row.create && StartsWith(named, current))
                        out << named << '\n';
            } else if (StartsWith(InfoOf(option).name, current)) {
                out << InfoOf(option).name << '\n';
            }
        }
        if (StartsWith("--help", current))
            out << "--help\n";
        return;
    }
    if (arguments.size() >= command->mostWords)
        return;
    switch (command->KindOfWord(arguments.size())) {
    case WordKind::Archive: out << ":archive\n"; break;
    case WordKind::Folder: out << ":folder\n"; break;
    case WordKind::File: out << ":file\n"; break;
    case WordKind::Selector:
        if (!arguments.empty())
            WriteEntryNames(arguments[0], current, out);
        break;
    case WordKind::Text: break;
    }
}

}  // namespace dunvik
