#pragma once
#include "command.h"

#include <string_view>

namespace dunvik {

struct Command;

// The words and options after the command name; throws UsageError for a line `command` refuses.
Invocation Parse(const Command& command, const std::vector<std::string>& args);

}  // namespace dunvik
