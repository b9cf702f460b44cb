#include "archive.h"

#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"

#include <filesystem>

namespace dunvik {

void ArchiveEditor::RebuildArchive()
{
    if (ui_.Confirm("La reconstruction de l'archive peut prendre quelques minutes.\n\nVoulez-vous continuer?") !=
        Answer::Yes)
        return;
    DoRebuildArchive();
}

// The new data file and the new directory are written beside the old pair and flushed; renaming the
// new directory to its committed name is the one step that commits the rebuild. Before it, the old
// pair is whole and in place and the next open removes the new files; after it, the next open puts
// the new pair in place if this command could not.
void ArchiveEditor::DoRebuildArchive()
{
    BusyState busy(ui_);
    ui_.Status("Reconstruction...");
    // A read-only directory would refuse the final write: refused now, with the error its write gives.
    if (IsReadOnly(Archive.DirFile))
        throw IoError(IoError::AccessDenied);
    std::optional<WriterLock> lock = LockForChange({.img = true, .dir = true, .showInUse = true});
    if (!lock)
        return;
    WorkFiles work(Archive.ImgFile);
    std::vector<TDirEntry> entries = Archive.Entries;
    try {
        File img = File::Create(work.newImg);
        lock->Lock(img);
        CopyModeAndOwner(Archive.ImgFile, img);
        File old = File::OpenRead(Archive.ImgFile);
        std::int64_t oldSize = old.Size();
        // Entries that follow each other in the old data file are copied as one run, as a packed
        // archive mostly is: one large copy instead of one per entry.
        std::int64_t runStart = 0;
        std::int32_t runSectors = 0;
        auto copyRun = [&] {
            if (runSectors == 0)
                return;
            old.Seek(runStart);
            CopySectors(old, img, runSectors);
            runSectors = 0;
        };
        std::int64_t written = 0;
        for (std::int32_t i = 0; i < Archive.Count; ++i) {
            ui_.Status(ProgressText("Reconstruction... ", i + 1, Archive.Count));
            ui_.ProcessMessages();
            TDirEntry& entry = entries[static_cast<std::size_t>(i)];
            std::int64_t position = std::int64_t{entry.Offset} * SectorSize;
            old.Seek(position);  // a position no data file can have fails here, at its entry's turn
            std::int64_t length = entry.Size > 0 ? std::int64_t{entry.Size} * SectorSize : 0;
            // Positions are signed 32-bit: a data file must stay below 2 GiB.
            if (written + length >= std::int64_t{1} << 31)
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
        img.Flush();
        img.Close();
        old.Close();
        File dir = File::Create(work.newDir);
        lock->Lock(dir);
        CopyModeAndOwner(Archive.DirFile, dir);
        dir.Write(entries.data(), entries.size() * sizeof(TDirEntry));
        dir.Flush();
        dir.Close();
        FlushFolder(work.folder);
        dunvik::ReplaceFile(work.newDir, work.committedDir);  // the commit point
    } catch (...) {
        // Not committed: the old pair was never touched and the memory still describes it.
        std::error_code ignored;
        std::filesystem::remove(work.newImg, ignored);
        std::filesystem::remove(work.newDir, ignored);
        throw;
    }
    try {
        FlushFolder(work.folder);
        FinishRebuild(work, Archive.ImgFile, Archive.DirFile);
    } catch (...) {
        CloseArchive();  // committed but not in place: the next open finishes it
        throw;
    }
    DoOpenArchive(Archive.ImgFile);
    ui_.Status("Archive reconstruite.");
}

}  // namespace dunvik
