#include "archive.h"

#include "packed_copy.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "recovery.h"
#include "text.h"

namespace dunvik {

// The new archive is written beside the old one and committed in one step; until then the old
// archive is whole and in place, and memory still describes it.
void Archive::WriteAnew(std::size_t count, const std::function<std::vector<ArchiveEntry>(PackedCopy&)>& place)
{
    WriterLock lock = LockForChange({.data = true, .directory = true}, InUseText::FilesOwn);
    std::unique_ptr<ArchiveRewrite> rewrite = Changes().BeginRewrite(lock, count);
    std::vector<ArchiveEntry> written;
    WrittenData data;
    {
        File old = File::OpenRead(ImgFile());
        PackedCopy copy(old, rewrite->Data(), rewrite->FirstSector());
        written = place(copy);
        copy.Finish();
        data = copy.Written();
    }
    rewrite->Prepare(written, data);
    // The last place where a Ctrl-C still stops it: past it the new archive is the one the user gets.
    ThrowIfInterrupted();
    rewrite->Commit();
    entries_ = std::move(written);
    try {
        rewrite->Finish();
    } catch (...) {
        mustReopen_ = true;
        MarkFailurePastCommit(WorkFiles(ImgFile()));
        throw;
    }
}

void Archive::Rebuild(Progress& progress)
{
    progress.Report("Reconstruction...", 0, Count());
    WriteAnew(entries_.size(), [&](PackedCopy& copy) {
        std::vector<ArchiveEntry> entries;
        entries.reserve(entries_.size());
        for (std::int32_t i = 0; i < Count(); ++i) {
            progress.Report(ProgressText("Reconstruction... ", i + 1, Count()), i + 1, Count());
            progress.CheckCancelled();
            RequireDataInside(i, copy.OldSize());
            entries.push_back(copy.Old(Entry(i)));
        }
        return entries;
    });
}

}  // namespace dunvik
