#pragma once
#include "archive_entry.h"
#include "checksum.h"
#include "platform/file.h"

#include <cstdint>
#include <vector>

namespace dunvik {

// What a packed copy wrote from its first sector on.
struct WrittenData {
    std::int64_t length = 0;
    std::uint64_t checksum = 0;
};

// Refuses a new data file, written by a packed copy and flushed, that is not `size` bytes long: no other
// command writes the locked work file, and one cut short or grown beneath the copy would not hold what
// the copy wrote.
void RequireWrittenSize(const File& file, std::int64_t size);

// Writes entries' data one right after the other into a new data file, as rebuild and import leave
// an archive. Old entries that follow each other in the old data file are copied as one run, as a
// packed archive mostly is: one large copy instead of one per entry. Every byte goes through memory
// and is summed on its way, so that the new file's checksum costs no second read of it.
class PackedCopy {
public:
    // `firstSector`: where the first entry's data go in `to`, whose position is there.
    PackedCopy(File& old, File& to, std::int32_t firstSector);

    // The old data file's length.
    std::int64_t OldSize() const { return oldSize_; }

    // Places an entry whose data stay those of the old data file; returns its new record.
    ArchiveEntry Old(const ArchiveEntry& entry);
    // Places `length` bytes of `source` from its position, then zeros to the end of their last sector;
    // returns the record of an entry of that size, named as `entry`. A source shorter than
    // `length` fails.
    ArchiveEntry FromFile(const ArchiveEntry& entry, File& source, std::int64_t length);
    // Copies what is still waiting; the data file then holds every entry placed, and `Written`
    // describes it.
    void Finish();
    WrittenData Written() const { return {written_ - start_, sum_.Value()}; }

private:
    // Copies up to `count` bytes from the position of `from`; returns how many it held.
    std::int64_t Copy(File& from, std::int64_t count);
    void Write(const void* bytes, std::size_t count);
    // The next entry's record, once `length` more bytes fit below 2 GiB.
    ArchiveEntry Place(const ArchiveEntry& entry, std::int64_t length);
    void CopyRun();

    File& old_;
    File& to_;
    std::int64_t oldSize_;
    std::int64_t start_;
    std::int64_t written_;   // where the next entry placed goes
    std::int64_t position_;  // where the next byte written goes
    Checksum sum_;
    std::vector<char> buffer_;
    std::int64_t runStart_ = 0;
    std::int32_t runSectors_ = 0;
};

}  // namespace dunvik
