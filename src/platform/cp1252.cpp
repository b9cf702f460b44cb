#include "cp1252.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <unicode/utf8.h>

namespace dunvik {
namespace {

constexpr std::array<char16_t, 32> HighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int UnicodeToCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Decodes the next character with ICU's strict rules; -1 for an ill-formed sequence, after which
// `pos` has moved past it.
UChar32 NextCharacter(std::string_view text, std::size_t& pos)
{
    auto length = static_cast<std::int32_t>(text.size());
    auto at = static_cast<std::int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, c);
    pos = static_cast<std::size_t>(at);
    return c;
}

// The Windows-1252 byte of the next character, or -1 with the reason in `fault`.
int NextCp1252Byte(std::string_view text, std::size_t& pos, TextFault& fault)
{
    UChar32 c = NextCharacter(text, pos);
    int byte = c < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(c));
    fault = byte >= 0 ? TextFault::None : c < 0 ? TextFault::NotUtf8 : TextFault::NotInCp1252;
    return byte;
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    AppendCp1252AsUtf8(out, bytes);
    return out;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes)
{
    // Each byte becomes at most three; written through a pointer, as lists convert many rows.
    std::size_t start = out.size();
    out.resize(start + bytes.size() * 3);
    char* at = out.data() + start;
    for (char b : bytes) {
        char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(b));
        if (c < 0x80) {
            *at++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xC0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *at++ = static_cast<char>(0xE0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string Utf8ToCp1252Strict(std::string_view text, TextFault& fault)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        int byte = NextCp1252Byte(text, pos, fault);
        if (byte < 0)
            return {};
        out += static_cast<char>(byte);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text, bool* lossy)
{
    std::string out;
    out.reserve(text.size());
    bool replaced = false;
    TextFault fault = TextFault::None;
    for (std::size_t pos = 0; pos < text.size();) {
        int byte = NextCp1252Byte(text, pos, fault);
        if (byte < 0) {
            out += '?';
            replaced = true;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (lossy)
        *lossy = replaced;
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();)
        if (NextCharacter(text, pos) < 0)
            return false;
    return true;
}

std::string PrintableUtf8(std::string_view text)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        if (NextCharacter(text, pos) >= 0) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        for (std::size_t i = start; i < pos; ++i) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escaped;
        }
    }
    return out;
}

}  // namespace dunvik
