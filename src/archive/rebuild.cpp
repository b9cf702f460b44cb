#include "archive.h"

#include "platform/file.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

// The new archive is written beside the old one and committed in one step; until then the old
// archive is whole and in place, and memory still describes it.
void Archive::Rebuild(Progress& progress)
{
    progress.Report("Reconstruction...", 0, Count());
    WriterLock lock = LockForChange({.data = true, .directory = true, .ownInUseText = true});
    std::unique_ptr<ArchiveRewrite> rewrite = format_->BeginRewrite(lock, entries_.size());
    std::vector<TDirEntry> rebuilt = CopyEntries(*rewrite, progress);
    rewrite->Commit(rebuilt);
    entries_ = std::move(rebuilt);
    try {
        rewrite->Finish();
    } catch (...) {
        mustReopen_ = true;
        throw;
    }
}

std::vector<TDirEntry> Archive::CopyEntries(ArchiveRewrite& rewrite, Progress& progress)
{
    std::vector<TDirEntry> entries = entries_;
    File& data = rewrite.Data();
    File old = File::OpenRead(ImgFile());
    std::int64_t oldSize = old.Size();
    // Entries that follow each other in the old data file are copied as one run, as a packed
    // archive mostly is: one large copy instead of one per entry.
    std::int64_t runStart = 0;
    std::int32_t runSectors = 0;
    auto copyRun = [&] {
        if (runSectors == 0)
            return;
        old.Seek(runStart);
        CopySectors(old, data, runSectors);
        runSectors = 0;
    };
    std::int64_t written = std::int64_t{rewrite.FirstSector()} * SectorSize;
    for (std::int32_t i = 0; i < Count(); ++i) {
        progress.Report(ProgressText("Reconstruction... ", i + 1, Count()), i + 1, Count());
        progress.CheckCancelled();
        TDirEntry& entry = entries[static_cast<std::size_t>(i)];
        std::int64_t position = EntryStart(entry);
        old.Seek(position);  // a position no data file can have fails here, at its entry's turn
        std::int64_t length = EntryLength(entry);
        if (!FitsDataFile(written + length))
            throw IoError(IoError::SeekOutOfRange);
        entry.Offset = static_cast<std::int32_t>(written / SectorSize);
        written += length;
        if (length == 0)
            continue;
        if (runSectors > 0 && position == runStart + std::int64_t{runSectors} * SectorSize &&
            position + length <= oldSize) {
            runSectors += entry.Size;
            continue;
        }
        copyRun();
        runStart = position;
        runSectors = entry.Size;
        // An entry that reaches past the old data file fails here, at its own turn.
        if (position + length > oldSize)
            copyRun();
    }
    copyRun();
    return entries;
}

}  // namespace dunvik
