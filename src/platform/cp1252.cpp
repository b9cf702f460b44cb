#include "cp1252.h"

#include <array>
#include <cstdint>

namespace dunvik {
namespace {

constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int UnicodeToCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Decodes one UTF-8 sequence at `pos`; returns -1 and advances one byte on malformed input.
long DecodeUtf8(std::string_view text, std::size_t& pos)
{
    auto lead = static_cast<unsigned char>(text[pos]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return -1;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return static_cast<long>(c);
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

std::string Utf8ToCp1252(std::string_view text, bool* lossy)
{
    std::string out;
    out.reserve(text.size());
    bool replaced = false;
    for (std::size_t pos = 0; pos < text.size();) {
        long c = DecodeUtf8(text, pos);
        int byte = c < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(c));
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

}  // namespace dunvik
