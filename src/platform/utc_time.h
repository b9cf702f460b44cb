#pragma once
#include <string>

namespace dunvik {

// The current time in UTC, written by strftime's `format` ("%Y-%m-%d %H:%M").
std::string UtcTimeNow(const char* format);

}  // namespace dunvik
