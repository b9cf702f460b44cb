#pragma once
#include "command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// What a word after the command name stands for, so that completion knows what to offer.
enum class WordKind { Archive, Folder, File, Selector, Text };

constexpr std::size_t AnyNumber = SIZE_MAX;

// One command of the companion: how its command line reads, and the functions that do its work.
struct Command {
    std::string_view name;
    // What follows the name in the usage; one line per form of the command.
    std::string_view synopsis;
    // What the command does, in one French sentence, for `COMMAND --help`.
    std::string_view summary;
    // How many words follow the name, ARCHIVE included, and what each stands for: the last kind
    // stands for every later word.
    std::size_t leastWords = 1;
    std::size_t mostWords = 1;
    std::vector<WordKind> wordKinds = {WordKind::Archive};
    std::vector<Option> options = {};
    // Checks made before the archive is opened; none when null.
    void (*check)(const Invocation&) = nullptr;
    int (*run)(Context&) = nullptr;
    // Printed on success; empty for the commands whose output is their result. A command with a
    // final text changes files: a signal stops it at its next step, so that it undoes or finishes
    // its work.
    std::string_view finalText = {};

    bool Takes(Option option) const;
    // What the word at `position` (0 for the first word after the name) stands for.
    WordKind KindOfWord(std::size_t position) const;
};

// Every command, in the order the usage lists them.
const std::vector<Command>& Commands();
// The command of that name, or null.
const Command* FindCommand(std::string_view name);

// The short usage of every command.
std::string UsageText();
// `COMMAND --help`: the command's synopsis, what it does and its options.
std::string CommandHelp(const Command& command);

}  // namespace dunvik
