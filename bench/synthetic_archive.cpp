/*
 * Builds archives of made-up entries for the benchmarks. A directory is generated first, its
 * entries packed from sector 0, and the writers then turn that same list into a directory file, a
 * data file or a single file holding both. The data are written as one continuous stream, which
 * matches the records only because the entries leave no gaps.
 */
#include "synthetic_archive.h"

#include "archive/ver2_format.h"
#include "platform/file.h"

#include <random>

namespace dunvik::bench {

std::vector<TDirEntry> SyntheticDirectory(int count, int maxSectors)
{
    static const char* const stems[] = {"vehicle",  "Ped",  "COLL",        "weapon",   "hud_icon", "LOD",
                                        "building", "tree", "Street_Lamp", "interior", "radar",    "bridge"};
    static const char* const extensions[] = {".dff", ".txd", ".col", ".ifp", ".DFF", ".TXD"};
    // The fixed seed gives the same directory on every run of a build, so timings can be compared.
    std::mt19937 random(12345);
    std::vector<TDirEntry> entries(static_cast<std::size_t>(count));
    std::int32_t offset = 0;
    for (int i = 0; i < count; ++i) {
        std::string name = std::string(stems[random() % std::size(stems)]) + std::to_string(random() % 100000) +
                           extensions[random() % std::size(extensions)];
        // Every tenth name is lengthened, then cut to 24 bytes. Even the shortest, such as
        // LOD7.dff with 8 characters, reaches 29 with the suffix, so the cut always leaves exactly
        // 24.
        if (i % 10 == 0)
            name = (name + "_padding_to_the_limit").substr(0, 24);
        TDirEntry& entry = entries[static_cast<std::size_t>(i)];
        entry.Offset = offset;
        // Sizes run from 1 to maxSectors, which must be positive: with 8, a remainder of 0 gives 1
        // and 7 gives 8.
        entry.Size = 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(maxSectors));
        SetEntryName(entry, name);
        offset += entry.Size;
    }
    return entries;
}

void WriteDirectory(const std::string& path, const std::vector<TDirEntry>& entries)
{
    File file = File::Create(path);
    file.Write(entries.data(), entries.size() * sizeof(TDirEntry));
    file.Close();
}

namespace {

void AppendData(File& file, const std::vector<TDirEntry>& entries)
{
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 7 + 1);
    std::int64_t total = 0;
    for (const TDirEntry& entry : entries)
        total += std::int64_t{entry.Size} * SectorSize;
    while (total > 0) {
        // The last write takes only what remains: 2,500,000 bytes go out as 1,048,576 twice, then
        // 402,848.
        auto n = static_cast<std::size_t>(std::min<std::int64_t>(total, static_cast<std::int64_t>(chunk.size())));
        file.Write(chunk.data(), n);
        total -= static_cast<std::int64_t>(n);
    }
}

}  // namespace

void WriteData(const std::string& path, const std::vector<TDirEntry>& entries)
{
    File file = File::Create(path);
    AppendData(file, entries);
    file.Close();
}

void WriteVer2(const std::string& path, std::vector<TDirEntry> entries, bool emptyData)
{
    // The generated offsets count from 0, but here the header and directory come first, so each
    // entry moves up by their sectors. The list is taken by value, which leaves the caller's
    // offsets alone.
    std::int32_t first = Ver2Format(path).FirstDataSector(entries.size());
    for (TDirEntry& entry : entries)
        entry.Offset += first;
    std::string header = Ver2Format::Encode(entries);
    // Zeros fill the header up to the first data sector, so that the data appended next land where
    // the moved offsets point.
    header.resize(static_cast<std::size_t>(first) * SectorSize, '\0');
    File file = File::Create(path);
    file.Write(header.data(), header.size());
    if (!emptyData)
        AppendData(file, entries);
    file.Close();
}

}  // namespace dunvik::bench
