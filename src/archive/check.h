#pragma once
#include "archive_entry.h"
#include "format_row.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// One problem that a check found: a short kind for scripts, a French line, and what it concerns, so
// that a window can lead from it to its entry or line.
struct Finding {
    std::string kind;
    std::string text;
    std::int32_t index = -1;    // the entry it concerns, -1 for none
    std::string name{};         // that entry's name, Windows-1252
    std::string file{};         // or the file it concerns, as the text names it
    int line = 0;               // and its line, 1-based; 0 for none
    bool rebuildMends = false;  // a rebuild of the archive mends it
};

// What the entries of a directory would trouble a user or the game with, given the data file's size
// (-1 when there is no data file): entries past its end or outside its 2 GiB, negative values,
// overlapping entries, names that cannot be extracted, duplicate names and unnamed space. The first
// `reservedUnits` units hold the directory itself: they are not unnamed space. Offsets and sizes are
// told in the units of `form`'s records, whose unsigned offsets are never negative, only past the end.
std::vector<Finding> EntryFindings(const std::vector<ArchiveEntry>& entries, std::int64_t dataFileSize,
                                   std::int64_t reservedUnits, const FormatRow& form);

// "L'entrée #N 'name'", as findings begin.
std::string DescribeEntry(std::int32_t index, std::string_view name);
inline std::string DescribeEntry(std::int32_t index, const ArchiveEntry& entry)
{
    return DescribeEntry(index, entry.Name());
}

// A finding about entry `index` named `name`: its text is DescribeEntry's, then `rest`.
Finding EntryFinding(std::string kind, std::int32_t index, std::string_view name, const std::string& rest,
                     bool rebuildMends = false);

}  // namespace dunvik
