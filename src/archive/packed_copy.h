#pragma once
#include "dir_entry.h"
#include "platform/file.h"

#include <cstdint>

namespace dunvik {

// Writes entries' data one right after the other into a new data file, as rebuild and import leave
// an archive. Old entries that follow each other in the old data file are copied as one run, as a
// packed archive mostly is: one large copy instead of one per entry.
class PackedCopy {
public:
    // `firstSector`: where the first entry's data go in `to`.
    // `offsets`: how the old directory stores its entries' first sectors.
    PackedCopy(File& old, File& to, std::int32_t firstSector, OffsetField offsets);

    // The old data file's length.
    std::int64_t OldSize() const { return oldSize_; }

    // Places an entry whose data stay those of the old data file; returns its new record.
    TDirEntry Old(const TDirEntry& entry);
    // Places `length` bytes of `source` from its position, then zeros to the end of their last sector;
    // returns the record of an entry of that size, named as `entry`. A source shorter than
    // `length` fails.
    TDirEntry FromFile(const TDirEntry& entry, File& source, std::int64_t length);
    // Copies what is still waiting; the data file then holds every entry placed.
    void Finish();

private:
    // The next entry's record, once `length` more bytes fit below 2 GiB.
    TDirEntry Place(const TDirEntry& entry, std::int64_t length);
    void CopyRun();

    File& old_;
    File& to_;
    OffsetField offsets_;
    std::int64_t oldSize_;
    std::int64_t written_;
    std::int64_t runStart_ = 0;
    std::int32_t runSectors_ = 0;
};

}  // namespace dunvik
