#pragma once
#include "command.h"

#include <string_view>

namespace dunvik {

// An option as the command line writes it, and what it does, for the help.
struct OptionInfo {
    Option option;
    std::string_view name;
    std::string_view help;
};

const OptionInfo& InfoOf(Option option);
// The option the command line names so ("--json"), or null.
const OptionInfo* OptionNamed(std::string_view name);

}  // namespace dunvik
