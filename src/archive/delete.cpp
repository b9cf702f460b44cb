#include "archive.h"

#include "platform/file.h"
#include "recovery.h"

#include <algorithm>
#include <functional>

namespace dunvik {

void ArchiveEditor::DeleteFiles()
{
    if (lbDisplay.SelectedCount() == 0)
        return;
    if (ui_.Confirm("Êtes-vous sûrs de vouloir supprimer les fichiers sélectionnés?") != Answer::Yes)
        return;
    BusyState busy(ui_);
    std::optional<WriterLock> lock = LockForChange({.dir = true, .showInUse = true});
    if (!lock)
        return;
    std::vector<std::int32_t> indices;
    for (int row : lbDisplay.SelectedRows())
        indices.push_back(GetFileIndex(row));
    // Highest first, so the indices still to remove keep their meaning.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    int total = static_cast<int>(indices.size());
    std::vector<TDirEntry> before = Archive.Entries;
    try {
        for (int n = 1; n <= total; ++n) {
            ui_.Status("Supprésion... " + std::to_string(n) + "/" + std::to_string(total));
            ui_.ProcessMessages();
            DoDeleteFile(indices[static_cast<std::size_t>(n - 1)]);
        }
        WriteDirectory(*lock);
    } catch (...) {
        // The directory file was not replaced: memory goes back to what it holds.
        Archive.Count = static_cast<std::int32_t>(before.size());
        Archive.Entries = std::move(before);
        UpdateDisplay();
        throw;
    }
    UpdateDisplay();
    ui_.Status("Fichier(s) supprimé.");
}

void ArchiveEditor::DoDeleteFile(std::int32_t index)
{
    Archive.Entries.erase(Archive.Entries.begin() + index);
    Archive.Count -= 1;
}

// Writes the directory from memory beside the old one and renames it into place, locked before the
// rename so that no other process slips in before the command ends.
void ArchiveEditor::WriteDirectory(WriterLock& lock)
{
    PublishDirectory(WorkFiles(Archive.ImgFile), Archive.DirFile, Archive.Entries, lock);
    loadedDir_ = IdentityOf(Archive.DirFile);
}

}  // namespace dunvik
