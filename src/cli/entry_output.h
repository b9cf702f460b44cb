#pragma once
#include "command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// A text as a JSON string, control characters (C0, DEL and C1) escaped.
std::string JsonString(std::string_view utf8);

// The entries, in the order given, in the command line's output format: an aligned table, the
// program's list rows, or a JSON array.
void PrintEntries(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices);

}  // namespace dunvik
