#pragma once
#include "command.h"

#include <string_view>

namespace dunvik {

struct Command;

// An option as the command line writes it, and what it does, for the help.
struct OptionInfo {
    Option option;
    std::string_view name;
    std::string_view help;
};

const OptionInfo& InfoOf(Option option);

// The words and options after the command name; throws UsageError for a line `command` refuses.
Invocation Parse(const Command& command, const std::vector<std::string>& args);

}  // namespace dunvik
