#pragma once
#include "archive_format.h"
#include "archive_paths.h"
#include "recovery.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dunvik {

// One form of archive this program knows: how it is told, opened and made. A new form is a format
// module and one row.
struct FormatRow {
    const char* name;  // as the companion names it
    // The archive at `paths` is of this form, by a look that opens no directory.
    bool (*detect)(const ArchivePaths& paths);
    // The format module of the archive at `paths`.
    std::unique_ptr<ArchiveFormat> (*open)(const ArchivePaths& paths);
    // Makes an empty archive of this form, finishing or removing what an interrupted create of it
    // left, and refusing when any of its files exists; null for a form this program only reads.
    void (*create)(const std::string& imgPath);
};

// Every form, in the order they are told apart: the first whose detect says yes is the archive's.
std::span<const FormatRow> FormatTable();
// The row of that name; refused when there is none.
const FormatRow& FormatNamed(std::string_view name);
// The form that an archive no row detects is opened with, which refuses it with the reason.
const FormatRow& DefaultFormat();

}  // namespace dunvik
