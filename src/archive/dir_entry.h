#pragma once
#include "archive_entry.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace dunvik {

constexpr std::size_t NameSize = 24;

// The record of the two sector forms, known only to their codecs (two_file_format, ver2_format)
// and the undo record. One record of the directory file, in the file's own layout: little-endian sector offset and
// sector count, then a name of up to 24 Windows-1252 bytes, NUL-padded (a 24-byte name has no NUL).
struct TDirEntry {
    std::int32_t Offset;
    std::int32_t Size;
    char Name[NameSize];
};
static_assert(sizeof(TDirEntry) == 32, "a directory record is 32 bytes");
static_assert(std::endian::native == std::endian::little, "records are read as raw little-endian bytes");

constexpr std::int64_t StartSector(const TDirEntry& entry, OffsetField field)
{
    return field == OffsetField::Unsigned ? std::int64_t{static_cast<std::uint32_t>(entry.Offset)}
                                          : std::int64_t{entry.Offset};
}

// An entry's data: `EntryLength` bytes from `EntryStart` in the data file. A negative size names none.
constexpr std::int64_t EntryStart(const TDirEntry& entry, OffsetField field)
{
    return StartSector(entry, field) * SectorSize;
}
constexpr std::int64_t EntryLength(const TDirEntry& entry)
{
    return entry.Size > 0 ? std::int64_t{entry.Size} * SectorSize : 0;
}

// The name is the bytes up to the first NUL, or all 24 when there is none.
inline std::string_view EntryName(const TDirEntry& entry)
{
    const void* nul = std::memchr(entry.Name, 0, NameSize);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - entry.Name) : NameSize;
    return {entry.Name, length};
}

// Clears the field and copies at most 24 bytes, never past the field.
inline void SetEntryName(TDirEntry& entry, std::string_view name)
{
    std::memset(entry.Name, 0, NameSize);
    std::memcpy(entry.Name, name.data(), name.size() < NameSize ? name.size() : NameSize);
}

// Makes `entry` the form-neutral entry of a record whose first sector `field` reads, in place: a
// directory is read into entries made once.
inline void SetFromRecord(ArchiveEntry& entry, const TDirEntry& record, OffsetField field)
{
    entry.start = StartSector(record, field) * SectorSize;
    entry.length = std::int64_t{record.Size} * SectorSize;
    entry.SetName({record.Name, NameSize});
}

inline ArchiveEntry FromRecord(const TDirEntry& record, OffsetField field)
{
    ArchiveEntry entry;
    SetFromRecord(entry, record, field);
    return entry;
}

// The record that `entry` came from, or that a sector form writes for it: a start past 2^31 sectors
// (an unsigned field) keeps its 32 bits.
inline TDirEntry ToRecord(const ArchiveEntry& entry)
{
    // Only whole sectors are written back: anything else would be cut to a record that names other
    // bytes than the entry's.
    assert(entry.start % SectorSize == 0 && entry.length % SectorSize == 0);
    TDirEntry record{};
    record.Offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.start / SectorSize));
    record.Size = static_cast<std::int32_t>(entry.length / SectorSize);
    std::memcpy(record.Name, entry.NameField(), NameSize);
    return record;
}

inline std::vector<ArchiveEntry> FromRecords(const std::vector<TDirEntry>& records, OffsetField field)
{
    std::vector<ArchiveEntry> entries;
    entries.reserve(records.size());
    for (const TDirEntry& record : records)
        entries.push_back(FromRecord(record, field));
    return entries;
}

inline std::vector<TDirEntry> ToRecords(const std::vector<ArchiveEntry>& entries)
{
    std::vector<TDirEntry> records;
    records.reserve(entries.size());
    for (const ArchiveEntry& entry : entries)
        records.push_back(ToRecord(entry));
    return records;
}

}  // namespace dunvik
