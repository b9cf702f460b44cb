#include "archive_builder.h"

#include "temp_dir.h"
#include "ver2_image.h"

#include <cstring>

namespace dunvik::test {

TDirEntry MakeEntry(const std::string& name, std::int32_t offset, std::int32_t size)
{
    TDirEntry entry{};
    entry.Offset = offset;
    entry.Size = size;
    SetEntryName(entry, name);
    return entry;
}

ArchiveBuilder& ArchiveBuilder::Add(const std::string& name, std::int32_t sectors)
{
    return AddBytes(name, Pattern(static_cast<std::size_t>(sectors) * SectorSize, static_cast<int>(entries.size())));
}

ArchiveBuilder& ArchiveBuilder::AddBytes(const std::string& name, const std::string& bytes)
{
    auto offset = static_cast<std::int32_t>(img.size() / SectorSize);
    auto sectors = static_cast<std::int32_t>((bytes.size() + SectorSize - 1) / SectorSize);
    img += bytes;
    img.append(static_cast<std::size_t>(sectors) * SectorSize - bytes.size(), '\0');
    entries.push_back(MakeEntry(name, offset, sectors));
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Record(const std::string& name, std::int32_t offset, std::int32_t size)
{
    entries.push_back(MakeEntry(name, offset, size));
    return *this;
}

std::string ArchiveBuilder::Write(const std::string& folder, const std::string& stem) const
{
    std::string imgPath = folder + "/" + stem + ".img";
    WriteAll(imgPath, img);
    WriteAll(folder + "/" + stem + ".dir", DirBytes(entries));
    return imgPath;
}

std::string ArchiveBuilder::WriteVer2(const std::string& folder, const std::string& stem) const
{
    auto first = static_cast<std::uint32_t>((8 + 32 * entries.size() + SectorSize - 1) / SectorSize);
    std::vector<Ver2Record> records;
    for (const TDirEntry& entry : entries)
        records.push_back({static_cast<std::uint32_t>(entry.Offset) + first, static_cast<std::uint16_t>(entry.Size), 0,
                           std::string(EntryName(entry))});
    std::string imgPath = folder + "/" + stem + ".img";
    WriteAll(imgPath, Ver2Bytes(records, first) + img);
    return imgPath;
}

std::string DirBytes(const std::vector<TDirEntry>& entries)
{
    std::string bytes(entries.size() * sizeof(TDirEntry), '\0');
    if (!entries.empty())
        std::memcpy(bytes.data(), entries.data(), bytes.size());
    return bytes;
}

std::vector<TDirEntry> ReadDir(const std::string& dirPath)
{
    std::string bytes = ReadAll(dirPath);
    std::vector<TDirEntry> entries(bytes.size() / sizeof(TDirEntry));
    if (!entries.empty())
        std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(TDirEntry));
    return entries;
}

}  // namespace dunvik::test
