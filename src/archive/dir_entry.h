#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dunvik {

constexpr std::int32_t SectorSize = 2048;
constexpr std::size_t NameSize = 24;
// Positions are signed 32-bit: a data file stays below 2 GiB, that is 2^20 sectors.
constexpr std::int64_t DataFileLimit = std::int64_t{1} << 31;
// A data file below 2 GiB holds at most 2^20 sectors, so at most 2^20 entries with data. A
// directory may hold twice that (empty entries cost no sector); beyond it (a 64 MiB .dir) it
// cannot describe a real archive, and reading it would only exhaust memory.
constexpr std::int64_t MaxEntryCount = std::int64_t{1} << 21;

// One record of the directory file, in the file's own layout: little-endian sector offset and
// sector count, then a name of up to 24 Windows-1252 bytes, NUL-padded (a 24-byte name has no NUL).
struct TDirEntry {
    std::int32_t Offset;
    std::int32_t Size;
    char Name[NameSize];
};
static_assert(sizeof(TDirEntry) == 32, "a directory record is 32 bytes");
static_assert(std::endian::native == std::endian::little, "records are read as raw little-endian bytes");

// Whole sectors that hold `bytes` bytes: the last one may be part full.
// Written not to overflow, for the length of any file.
constexpr std::int64_t SectorsFor(std::int64_t bytes)
{
    return bytes <= 0 ? 0 : bytes / SectorSize + (bytes % SectorSize != 0 ? 1 : 0);
}

// How a directory stores an entry's first sector: the two-file form as a signed 32-bit value, the
// one-file form as an unsigned one (up to 2^32 - 1 sectors, far past any data file).
enum class OffsetField { Signed, Unsigned };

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

// Data ending at byte `end` keep the data file below 2 GiB.
constexpr bool FitsDataFile(std::int64_t end) { return end < DataFileLimit; }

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

}  // namespace dunvik
