#pragma once
#include <string>
#include <string_view>

namespace dunvik {

// A UTF-8 text as a JSON string: quotes, backslashes and control characters (C1 ones included,
// which some terminals obey) escaped.
std::string JsonString(std::string_view utf8);

}  // namespace dunvik
