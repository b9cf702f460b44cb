#include "format_table.h"

#include "archive_error.h"
#include "two_file_format.h"
#include "ver2_format.h"

#include <algorithm>
#include <array>
#include <limits>

namespace dunvik {
namespace {

template <class Format>
std::unique_ptr<ArchiveFormat> OpenAs(const ArchivePaths& paths)
{
    return std::make_unique<Format>(paths);
}

const std::array<FormatRow, 2> Rows = {{
    {"two-file",
     "img-dir",
     "deux fichiers .img et .dir",
     TwoFileFormat::Bid,
     OpenAs<TwoFileFormat>,
     TwoFileFormat::Create,
     true,
     NameSize,
     std::numeric_limits<std::int64_t>::max(),
     SectorSize,
     OffsetField::Signed,
     {.iii = true, .vc = true}},
    {"ver2",
     "ver2",
     "un fichier VER2",
     Ver2Format::Bid,
     OpenAs<Ver2Format>,
     Ver2Format::Create,
     true,
     NameSize,
     Ver2Format::MaxSectors* SectorSize,
     SectorSize,
     OffsetField::Unsigned,
     {.sa = true}},
}};

}  // namespace

std::span<const FormatRow> FormatTable() { return Rows; }

const FormatRow& TwoFileRow() { return Rows[0]; }
const FormatRow& Ver2Row() { return Rows[1]; }

const FormatRow& FormatNamed(std::string_view name)
{
    for (const FormatRow& row : Rows)
        if (name == row.name)
            return row;
    throw ArchiveError(ArchiveError::Kind::Refused, "Forme d'archive inconnue : " + std::string(name));
}

const FormatRow* FormatClaiming(const ArchivePaths& paths)
{
    const FormatRow* best = nullptr;
    int highest = 0;
    for (const FormatRow& row : Rows)
        if (int bid = row.bid(paths); bid > highest) {
            best = &row;
            highest = bid;
        }
    return best;
}

const FormatRow& FormatFor(const ArchivePaths& paths)
{
    const FormatRow* claiming = FormatClaiming(paths);
    return claiming ? *claiming : TwoFileRow();
}

bool IsCreatableFormName(std::string_view name)
{
    return std::any_of(Rows.begin(), Rows.end(), [&](const FormatRow& row) { return row.create && name == row.name; });
}

std::string CreatableFormNames(std::string_view separator)
{
    std::string names;
    for (const FormatRow& row : Rows)
        if (row.create)
            names += (names.empty() ? "" : std::string(separator)) + row.name;
    return names;
}

}  // namespace dunvik
