#pragma once
#include "archive_entry.h"

#include <exception>
#include <string>
#include <string_view>

namespace dunvik {

// A name from the command line or a disk file name as Windows-1252 bytes; a text that is not valid
// UTF-8, or holds a character Windows-1252 lacks, is refused with a message that says which.
std::string NameToCp1252(std::string_view utf8);

// A name that can become a file in the chosen folder and nothing else: not empty, not "." or "..",
// no "/" and no control byte (below 0x20, or 0x7F), which Windows file names cannot hold either.
bool IsExtractableName(std::string_view name);
// A Windows-1252 name as UTF-8 for a terminal or a message: control bytes (below 0x20, 0x7F and
// the five bytes that map to C1 controls) appear as \xNN.
std::string DisplayName(std::string_view name);

// The offset and size columns of an entry's list row: "00269000", "32 ko". The offset is the exact
// byte offset in capital hex, 8 digits or more (a one-file archive's unsigned sectors reach past
// 2^40 bytes); a negative one (a negative sector of the two-file form) shows as its low 32 bits, as
// the program always showed it. The size is in KiB, a part rounded up.
std::string OffsetColumn(const ArchiveEntry& entry);
std::string SizeColumn(const ArchiveEntry& entry);
// An entry's list row, in Windows-1252 bytes: the index, "%", the name, "?", the offset column,
// "/" and the size column ("12%ped.txd?00269000/32 ko").
std::string RowText(std::int32_t index, const ArchiveEntry& entry);
// The same, appended to `out`: a listing of many rows reuses one buffer.
void AppendRowText(std::string& out, std::int32_t index, const ArchiveEntry& entry);

// The directory file beside a data file: the extension (from the last "." that no "/" follows)
// is replaced by ".dir" whatever its case; a path without one gets ".dir" appended.
std::string DirPathFor(const std::string& imgPath);

// n / m as a rounded percentage, ties to even; the quotient is formed first in extended precision.
int ProgressPercent(int n, int m);
// "<label>n/m (p%)", the progress text of the long commands.
std::string ProgressText(const std::string& label, int n, int m);

// The search's match rule: the text occurs in the name, only a-z and A-Z folding case; an empty
// text matches nothing. The text is UTF-8 as typed, the name Windows-1252 bytes.
class NameSearch {
public:
    explicit NameSearch(const std::string& text);
    bool Matches(std::string_view name) const;

private:
    std::string upper_;
};

// A message as the error box shows it: a full stop is added when the last character sorts after ".".
std::string WithFullStop(std::string message);
// The text of the error box for an error that ended a command.
std::string ErrorBoxText(const std::exception& error);

}  // namespace dunvik
