#pragma once
#include "archive.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik {

// Reads entries' data from an open archive, its data file held open for as long as the reader
// lives, so that reading many entries opens it once.
class EntryDataReader {
public:
    explicit EntryDataReader(const Archive& archive);

    // At most `limit` bytes of the entry's data from its start: fewer when the data file ends
    // first, none for an entry outside it.
    std::vector<std::uint8_t> Read(std::int32_t index, std::int64_t limit);
    // At most `length` bytes of the entry's data from `offset` within it: fewer when the entry or the
    // data file ends first, none for an offset outside the entry.
    std::vector<std::uint8_t> ReadPart(std::int32_t index, std::int64_t offset, std::int64_t length);
    // The whole entry's data; an entry past `MaxEntryBytes`, or whose data the data file does not
    // all hold, is refused (ArchiveError).
    std::vector<std::uint8_t> ReadWhole(std::int32_t index);

    // The whole data of `entry` in the data file `dataFile`, read as ReadWhole does, by a reader of
    // its own: for work away from the archive's owner, on a copy of the record.
    static std::vector<std::uint8_t> ReadWholeFrom(const std::string& dataFile, const ArchiveEntry& entry);

    // Entries larger than this are not read whole: no entry the readers know comes near it.
    static constexpr std::int64_t MaxEntryBytes = std::int64_t{64} << 20;

private:
    static void RequireWholeReadable(const ArchiveEntry& entry);
    static std::vector<std::uint8_t> ReadOpen(File& data, std::int64_t dataSize, const ArchiveEntry& entry,
                                              std::int64_t limit);
    const Archive& archive_;
    File data_;
    std::int64_t dataSize_;
};

}  // namespace dunvik
