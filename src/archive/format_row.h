#pragma once
#include "archive_entry.h"
#include "archive_paths.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dunvik {

class ArchiveFormat;

// The games that read archives of a form.
struct ServedGames {
    bool iii = false;
    bool vc = false;
    bool sa = false;
};

// One form of archive this program knows: how strongly it claims a file, how it is opened and made,
// and what it can do. A new form is a format module and one row.
struct FormatRow {
    const char* name;         // as the companion names it (`create --form=NAME`)
    const char* kind;         // as `game --json` names it
    const char* description;  // as `game` describes it: "deux fichiers .img et .dir"
    // How strongly the archive at `paths` is of this form, by a look that opens no directory: 0 for
    // no claim; the row of the highest bid opens the file.
    int (*bid)(const ArchivePaths& paths);
    // The format module of the archive at `paths`.
    std::unique_ptr<ArchiveFormat> (*open)(const ArchivePaths& paths);
    // Makes an empty archive of this form, finishing or removing what an interrupted create of it
    // left, and refusing when any of its files exists; null for a form this program cannot make.
    void (*create)(const std::string& imgPath);
    bool writable;              // its archives can be changed
    std::size_t longestName;    // in bytes, at most LongestNameOfAnyForm
    std::int64_t largestEntry;  // in bytes
    // The bytes that one unit of a record's offset and size stands for (a sector, or a byte), and how
    // the offset field is read.
    std::int64_t unit;
    OffsetField offsets;
    ServedGames games;
};

// The offset and size of an entry as its form's record holds them, in the form's units.
// The sector forms' unit is spelled out, so that a listing of many entries shifts instead of dividing.
inline std::int64_t InUnits(std::int64_t bytes, const FormatRow& form)
{
    return form.unit == SectorSize ? bytes / SectorSize : bytes / form.unit;
}
inline std::int64_t StoredOffset(const ArchiveEntry& entry, const FormatRow& form)
{
    return InUnits(entry.start, form);
}
inline std::int64_t StoredSize(const ArchiveEntry& entry, const FormatRow& form) { return InUnits(entry.length, form); }

}  // namespace dunvik
