#pragma once
#include <string>
#include <string_view>

namespace dunvik {

// A JSON string of UTF-8 text, control characters (C0, DEL and C1) escaped.
std::string JsonString(std::string_view utf8);

}  // namespace dunvik
