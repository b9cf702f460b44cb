// The packed copy's invariants, which rebuild and import rely on:
//  1. Entries are placed in the order given, each at the sector where the one before ends: the
//     new data file is packed, with no gap and no overlap, from the first data sector on.
//  2. Every place and length is a whole number of sectors, and no entry reaches 2 GiB.
//  3. Every byte written to the new file passes through the running checksum once, in file order,
//     so that `Written()` describes the file without reading it back.
#include "packed_copy.h"

#include "platform/interruption.h"
#include "platform/io_error.h"

#include <algorithm>
#include <cassert>

namespace dunvik {

void RequireWrittenSize(const File& file, std::int64_t size)
{
    if (file.Size() != size)
        throw IoError(IoError::ReadPastEnd);
}

PackedCopy::PackedCopy(File& old, File& to, std::int32_t firstSector)
    : old_(old),
      to_(to),
      oldSize_(old.Size()),
      start_(std::int64_t{firstSector} * SectorSize),
      written_(start_),
      position_(start_)
{
}

ArchiveEntry PackedCopy::Place(const ArchiveEntry& entry, std::int64_t length)
{
    assert(written_ % SectorSize == 0 && length % SectorSize == 0);  // invariant 2
    if (!FitsDataFile(written_ + length))
        throw IoError(IoError::SeekOutOfRange);
    ArchiveEntry placed = entry;
    placed.start = written_;
    written_ += length;
    return placed;
}

ArchiveEntry PackedCopy::Old(const ArchiveEntry& entry)
{
    std::int64_t position = entry.start;
    old_.Seek(position);  // a position no data file can have fails here, at its entry's turn
    std::int64_t length = entry.DataLength();
    ArchiveEntry placed = Place(entry, length);
    if (length == 0)
        return placed;
    if (runSectors_ > 0 && position == runStart_ + std::int64_t{runSectors_} * SectorSize &&
        position + length <= oldSize_) {
        runSectors_ += static_cast<std::int32_t>(length / SectorSize);
        return placed;
    }
    CopyRun();
    runStart_ = position;
    runSectors_ = static_cast<std::int32_t>(length / SectorSize);
    // An entry that reaches past the old data file fails here, at its own turn.
    if (position + length > oldSize_)
        CopyRun();
    return placed;
}

ArchiveEntry PackedCopy::FromFile(const ArchiveEntry& entry, File& source, std::int64_t length)
{
    CopyRun();
    ArchiveEntry placed = Place(entry, SectorsFor(length) * SectorSize);
    placed.length = SectorsFor(length) * SectorSize;
    if (Copy(source, length) != length)
        throw IoError(IoError::ReadPastEnd);
    static const char zeros[SectorSize] = {};
    if (length % SectorSize != 0)
        Write(zeros, static_cast<std::size_t>(SectorSize - length % SectorSize));
    return placed;
}

void PackedCopy::Finish() { CopyRun(); }

void PackedCopy::CopyRun()
{
    if (runSectors_ == 0)
        return;
    old_.Seek(runStart_);
    std::int64_t length = std::int64_t{runSectors_} * SectorSize;
    if (Copy(old_, length) != length)
        throw IoError(IoError::ReadPastEnd);
    runSectors_ = 0;
}

std::int64_t PackedCopy::Copy(File& from, std::int64_t count)
{
    // Writes of 128 KiB keep the page cache to small folios: for larger ones the kernel looks for
    // large free blocks, which it often finds only in memory it must first clear (measured: 1 MiB
    // writes made a rebuild up to three times slower, 128 KiB ones run as fast as a kernel copy).
    // Each ends on a multiple of 128 KiB of the new file, whose data may start in the middle of a
    // page (a one-file archive's, after its directory): writes across pages cost a fifth more.
    constexpr std::int64_t ChunkSize = std::int64_t{128} << 10;
    buffer_.resize(static_cast<std::size_t>(std::min(count, ChunkSize)));
    std::int64_t done = 0;
    while (done < count) {
        ThrowIfInterrupted();
        auto want = static_cast<std::size_t>(std::min(count - done, ChunkSize - position_ % ChunkSize));
        std::size_t got = from.ReadSome(buffer_.data(), want);
        Write(buffer_.data(), got);
        done += static_cast<std::int64_t>(got);
        if (got < want)
            break;
    }
    return done;
}

void PackedCopy::Write(const void* bytes, std::size_t count)
{
    to_.Write(bytes, count);
    position_ += static_cast<std::int64_t>(count);
    sum_.Add(bytes, count);
}

}  // namespace dunvik
