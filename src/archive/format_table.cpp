#include "format_table.h"

#include "archive_error.h"
#include "two_file_format.h"
#include "ver2_format.h"

#include <array>

namespace dunvik {
namespace {

template <class Format>
std::unique_ptr<ArchiveFormat> OpenAs(const ArchivePaths& paths)
{
    return std::make_unique<Format>(paths);
}

// A directory file that belongs to the data file makes it a two-file archive, whatever the data
// file starts with; without one, the VER2 mark makes it a one-file archive.
constexpr std::array<FormatRow, 2> Rows = {{
    {"two-file", [](const ArchivePaths& paths) { return FileExists(paths.dir); }, OpenAs<TwoFileFormat>,
     TwoFileFormat::Create},
    {"ver2",
     [](const ArchivePaths& paths) {
         return !FileExists(paths.dir) && FileExists(paths.img) && StartsWithVer2Mark(paths.img);
     },
     OpenAs<Ver2Format>, Ver2Format::Create},
}};

}  // namespace

std::span<const FormatRow> FormatTable() { return Rows; }

const FormatRow& FormatNamed(std::string_view name)
{
    for (const FormatRow& row : Rows)
        if (name == row.name)
            return row;
    throw ArchiveError(ArchiveError::Kind::Refused, "Forme d'archive inconnue : " + std::string(name));
}

const FormatRow& DefaultFormat() { return Rows.front(); }

}  // namespace dunvik
