#include "archive.h"

#include "platform/file.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

void ArchiveEditor::RebuildArchive()
{
    if (ui_.Confirm("La reconstruction de l'archive peut prendre quelques minutes.\n\nVoulez-vous continuer?") !=
        Answer::Yes)
        return;
    DoRebuildArchive();
}

void ArchiveEditor::DoRebuildArchive()
{
    BusyState busy(ui_);
    ui_.Status("Reconstruction...");
    std::string temporary =
        FolderOf(Archive.ImgFile) + "TMPI" + std::to_string(std::uniform_int_distribution<int>(0, 9998)(random_));
    if (!dunvik::RenameFile(Archive.ImgFile, temporary)) {
        ui_.ShowError("Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...");
        return;
    }
    try {
        File img = File::Create(Archive.ImgFile);
        File old = File::OpenReadWrite(temporary);
        std::int64_t written = 0;
        for (std::int32_t i = 0; i < Archive.Count; ++i) {
            ui_.Status(ProgressText("Reconstruction... ", i + 1, Archive.Count));
            ui_.ProcessMessages();
            TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(i)];
            old.Seek(std::int64_t{entry.Offset} * SectorSize);
            std::int64_t length = entry.Size > 0 ? std::int64_t{entry.Size} * SectorSize : 0;
            // Positions are signed 32-bit: a data file may not reach 2 GiB.
            if (written + length > std::int64_t{1} << 31)
                throw IoError(IoError::SeekOutOfRange);
            entry.Offset = static_cast<std::int32_t>(written / SectorSize);
            CopySectors(old, img, entry.Size);
            written += length;
        }
        img.Close();
        old.Close();
        AtomicFileWriter dir(Archive.DirFile);
        dir.Write(Archive.Entries.data(), Archive.Entries.size() * sizeof(TDirEntry));
        dir.Commit();
    } catch (...) {
        RestoreAfterFailedRebuild(temporary);
        throw;
    }
    dunvik::DeleteFile(temporary);  // a temporary file that cannot be deleted stays, unreported
    DoOpenArchive(Archive.ImgFile);
    ui_.Status("Archive reconstruite.");
}

// Puts the old data back under the archive's name and reloads the untouched directory, so memory,
// list and files agree again and nothing is lost.
void ArchiveEditor::RestoreAfterFailedRebuild(const std::string& temporary)
{
    try {
        dunvik::ReplaceFile(temporary, Archive.ImgFile);
        DoOpenArchive(Archive.ImgFile);
    } catch (...) {
        // Whatever could not be restored stays on disk as it is; the failure that stopped the
        // rebuild is the one the caller reports.
        CloseArchive();
    }
}

}  // namespace dunvik
