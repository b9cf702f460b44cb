/*
 * Lays entries back to back in the new data file while putting off the copying of old ones. Each
 * placement fixes a record at once from a running byte count, but an old entry's sectors may only
 * join a waiting run, so the output file can lag behind that count. The run therefore has to be
 * written before bytes from another source, and once more at the end.
 */
#include "packed_copy.h"

#include "platform/io_error.h"
#include "sector_copy.h"

namespace dunvik {

PackedCopy::PackedCopy(File& old, File& to, std::int32_t firstSector, OffsetField offsets)
    : old_(old), to_(to), offsets_(offsets), oldSize_(old.Size()), written_(std::int64_t{firstSector} * SectorSize)
{
}

TDirEntry PackedCopy::Place(const TDirEntry& entry, std::int64_t length)
{
    if (!FitsDataFile(written_ + length))
        throw IoError(IoError::SeekOutOfRange);
    TDirEntry placed = entry;
    placed.Offset = static_cast<std::int32_t>(written_ / SectorSize);
    written_ += length;
    return placed;
}

TDirEntry PackedCopy::Old(const TDirEntry& entry)
{
    std::int64_t position = EntryStart(entry, offsets_);
    old_.Seek(position);  // a position no data file can have fails here, at its entry's turn
    std::int64_t length = EntryLength(entry);
    TDirEntry placed = Place(entry, length);
    // An empty entry gets a record but takes no room, and leaves the waiting run unbroken.
    if (length == 0)
        return placed;
    // With a run of 3 sectors from sector 10, an entry at sector 13 joins it; one at sector 14
    // starts a new run.
    if (runSectors_ > 0 && position == runStart_ + std::int64_t{runSectors_} * SectorSize &&
        position + length <= oldSize_) {
        runSectors_ += entry.Size;
        return placed;
    }
    CopyRun();
    runStart_ = position;
    runSectors_ = entry.Size;
    // An entry that reaches past the old data file fails here, at its own turn.
    if (position + length > oldSize_)
        CopyRun();
    return placed;
}

TDirEntry PackedCopy::FromFile(const TDirEntry& entry, File& source, std::int64_t length)
{
    // Entries still waiting were placed earlier, so their bytes must land first.
    CopyRun();
    TDirEntry placed = Place(entry, SectorsFor(length) * SectorSize);
    placed.Size = static_cast<std::int32_t>(SectorsFor(length));
    if (CopyBytes(source, to_, length) != length)
        throw IoError(IoError::ReadPastEnd);
    if (length % SectorSize != 0)
        WriteZeros(to_, SectorSize - length % SectorSize);
    return placed;
}

void PackedCopy::Finish() { CopyRun(); }

void PackedCopy::CopyRun()
{
    if (runSectors_ == 0)
        return;
    old_.Seek(runStart_);
    CopySectors(old_, to_, runSectors_);
    runSectors_ = 0;
}

}  // namespace dunvik
