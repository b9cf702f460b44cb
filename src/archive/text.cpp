#include "text.h"

#include "archive_error.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/io_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

namespace dunvik {

namespace {

// The offset column's digits, written from the end of `buffer`; returns where they start.
char* OffsetDigits(const ArchiveEntry& entry, char* end)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::uint64_t value = entry.start < 0 ? std::uint64_t{static_cast<std::uint32_t>(entry.start)}
                                          : static_cast<std::uint64_t>(entry.start);
    char* digit = end;
    for (int written = 0; value != 0 || written < 8; value >>= 4, ++written)
        *--digit = Hex[value & 0xF];
    return digit;
}

std::int64_t SizeInKiB(const ArchiveEntry& entry)
{
    return entry.length >= 0 ? (entry.length + 1023) / 1024 : entry.length / 1024;
}

// A listing appends a row per entry: numbers go straight into it, through no string of their own.
void AppendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

}  // namespace

std::string OffsetColumn(const ArchiveEntry& entry)
{
    char buffer[16];
    return {OffsetDigits(entry, buffer + sizeof buffer), buffer + sizeof buffer};
}

std::string SizeColumn(const ArchiveEntry& entry) { return std::to_string(SizeInKiB(entry)) + " ko"; }

void AppendRowText(std::string& out, std::int32_t index, const ArchiveEntry& entry)
{
    AppendNumber(out, index);
    out += '%';
    out += entry.Name();
    out += '?';
    char buffer[16];
    const char* digits = OffsetDigits(entry, buffer + sizeof buffer);
    out.append(digits, static_cast<std::size_t>(buffer + sizeof buffer - digits));
    out += '/';
    AppendNumber(out, SizeInKiB(entry));
    out += " ko";
}

std::string RowText(std::int32_t index, const ArchiveEntry& entry)
{
    std::string row;
    AppendRowText(row, index, entry);
    return row;
}

std::string DirPathFor(const std::string& imgPath)
{
    auto dot = imgPath.rfind('.');
    auto slash = imgPath.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/gta3" becomes "/a.b/gta3.dir", while
    // "/a/gta3.img" becomes "/a/gta3.dir".
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return imgPath + ".dir";
    return imgPath.substr(0, dot) + ".dir";
}

std::string NameToCp1252(std::string_view utf8)
{
    TextFault fault = TextFault::None;
    std::string bytes = Utf8ToCp1252Strict(utf8, fault);
    // Invalid UTF-8 has to be made printable before it is quoted; the other refusal has valid text
    // and quotes it as it is.
    if (fault == TextFault::NotUtf8)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le nom '" + PrintableUtf8(utf8) + "' n'est pas un texte UTF-8 valide.");
    if (fault == TextFault::NotInCp1252)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le nom '" + std::string(utf8) + "' ne peut pas s'écrire en Windows-1252.");
    return bytes;
}

namespace {
bool IsControlByte(unsigned char byte)
{
    // The five values from 0x81 up have no character in Windows-1252.
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}
}  // namespace

// The name must work as a single file name in a folder, hence no slash, "." or "..". Bytes from
// 0x80 up pass, even those that DisplayName escapes.
bool IsExtractableName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           std::none_of(name.begin(), name.end(), [](char c) {
               auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7F;
           });
}

std::string DisplayName(std::string_view name)
{
    std::string out;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (IsControlByte(byte)) {
            // Room for a backslash, "x", two digits and the terminator; byte 0x0A shows as \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            AppendCp1252AsUtf8(out, std::string_view(&c, 1));
        }
    }
    return out;
}

// Needs a non-zero m. Under the default rounding mode halves go to the even number: 1 of 8 gives
// 12, 3 of 8 gives 38.
int ProgressPercent(int n, int m)
{
    long double share = static_cast<long double>(n) / static_cast<long double>(m);
    return static_cast<int>(std::nearbyintl(share * 100.0L));
}

NameSearch::NameSearch(const std::string& text) : upper_(Utf8ToCp1252(text))
{
    // Folds ASCII letters only, so "é" and "É" remain different; Matches must fold names the same
    // way.
    std::transform(upper_.begin(), upper_.end(), upper_.begin(), AsciiUpper);
}

bool NameSearch::Matches(std::string_view name) const
{
    // An empty search matches nothing rather than every name.
    if (upper_.empty() || name.size() < upper_.size())
        return false;
    char upper[64];
    // Only a name's first 64 bytes are searched, which keeps the folded copy on the stack.
    std::size_t length = std::min(name.size(), sizeof upper);
    std::transform(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), upper, AsciiUpper);
    return std::string_view(upper, length).find(upper_) != std::string_view::npos;
}

std::string WithFullStop(std::string message)
{
    // Letters, digits and "?" sort above "." and get a full stop; "!", ")" and "." do not. The
    // unsigned comparison makes the last byte of an accented UTF-8 letter count as above too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

// The tests run from the most specific text to the general one; whatever matches none of them
// shows its own message, closed by WithFullStop.
std::string ErrorBoxText(const std::exception& error)
{
    // The C++ library's own texts are English and name its internals: memory that ran out, or a
    // size past what a container holds, is told as the one thing the user can act on.
    if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const std::length_error*>(&error))
        return "Mémoire insuffisante.";
    // The program's own refusals are told exactly as written.
    if (dynamic_cast<const ArchiveError*>(&error))
        return error.what();
    // A failed file-system call of the library (std::filesystem) is told as one of the program's own.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system &&
        (system->code().category() == std::generic_category() || system->code().category() == std::system_category()))
        return ErrorBoxText(IoErrorFromErrno(system->code().value()));
    return WithFullStop(error.what());
}

// The label brings its own trailing space: "Reconstruction... " with 3 and 8 gives
// "Reconstruction... 3/8 (38%)".
std::string ProgressText(const std::string& label, int n, int m)
{
    return label + std::to_string(n) + "/" + std::to_string(m) + " (" + std::to_string(ProgressPercent(n, m)) + "%)";
}
}  // namespace dunvik
