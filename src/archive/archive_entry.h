#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dunvik {

constexpr std::int32_t SectorSize = 2048;
// Positions are signed 32-bit: a data file stays below 2 GiB, that is 2^20 sectors.
constexpr std::int64_t DataFileLimit = std::int64_t{1} << 31;
// A data file below 2 GiB holds at most 2^20 sectors, so at most 2^20 entries with data. A
// directory may hold twice that (empty entries cost no sector); beyond it (a 64 MiB .dir) it
// cannot describe a real archive, and reading it would only exhaust memory.
constexpr std::int64_t MaxEntryCount = std::int64_t{1} << 21;
// The longest name that any form holds, in bytes: an entry keeps its name inline, so that a
// directory of a hundred thousand entries is one block of memory, 48 bytes an entry.
constexpr std::size_t LongestNameOfAnyForm = 32;

// Whole sectors that hold `bytes` bytes: the last one may be part full.
// Written not to overflow, for the length of any file.
constexpr std::int64_t SectorsFor(std::int64_t bytes)
{
    return bytes <= 0 ? 0 : bytes / SectorSize + (bytes % SectorSize != 0 ? 1 : 0);
}

// How a directory stores an entry's first unit: the two-file form as a signed 32-bit value, the
// one-file form as an unsigned one (up to 2^32 - 1 sectors, far past any data file).
enum class OffsetField { Signed, Unsigned };

// One entry of an archive, whatever its form: its name and where its data lie in the data file.
// A form reads its records into these and writes them back from them; `start` and `length` are the
// record's own offset and size times the form's unit (`FormatRow::unit`), so that the record's values
// come back exactly, even those that name no data (a negative offset or size).
struct ArchiveEntry {
    std::int64_t start = 0;   // the first byte in the data file; negative before it
    std::int64_t length = 0;  // in bytes; a negative length names no data

    // The bytes of data the entry names: none for a negative length.
    std::int64_t DataLength() const { return std::max<std::int64_t>(length, 0); }
    // The name, Windows-1252 bytes: up to the first NUL, which no name holds.
    std::string_view Name() const
    {
        const void* nul = std::memchr(name_, 0, sizeof name_);
        return {name_, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - name_) : sizeof name_};
    }
    // Keeps at most `LongestNameOfAnyForm` bytes; a form's own limit is its row's `longestName`. A
    // form's fixed name field may be given whole: the bytes after the name's NUL are kept too, so
    // that the record is written back as it was read.
    void SetName(std::string_view name)
    {
        std::size_t kept = std::min(name.size(), sizeof name_);
        std::memcpy(name_, name.data(), kept);
        std::memset(name_ + kept, 0, sizeof name_ - kept);
    }
    // The name's bytes as `SetName` kept them, NUL-padded.
    const char* NameField() const { return name_; }
    bool operator==(const ArchiveEntry&) const = default;

private:
    char name_[LongestNameOfAnyForm] = {};
};
static_assert(sizeof(ArchiveEntry) == 48, "entries stay small: a directory is read into them whole");

// An entry of the sector forms: `sectors` sectors of data from sector `firstSector`.
inline ArchiveEntry SectorEntry(std::string_view name, std::int64_t firstSector, std::int64_t sectors)
{
    ArchiveEntry entry;
    entry.start = firstSector * SectorSize;
    entry.length = sectors * SectorSize;
    entry.SetName(name);
    return entry;
}

// Data ending at byte `end` keep the data file below 2 GiB.
constexpr bool FitsDataFile(std::int64_t end) { return end < DataFileLimit; }

}  // namespace dunvik
