#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace dunvik {

// Windows-1252 and UTF-8 agree on ASCII: only a-z fold to A-Z, every other byte stays itself.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Two texts equal when ASCII letters are compared without case.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// The text with a-z made A-Z: a key under which names equal with ASCII case ignored meet.
inline std::string AsciiUpperText(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

}  // namespace dunvik
