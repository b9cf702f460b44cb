#include "archive.h"

#include "platform/file.h"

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
    std::vector<std::int32_t> indices;
    for (int row : lbDisplay.SelectedRows())
        indices.push_back(GetFileIndex(row));
    // Highest first, so the indices still to remove keep their meaning.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    int total = static_cast<int>(indices.size());
    try {
        for (int n = 1; n <= total; ++n) {
            ui_.Status("Supprésion... " + std::to_string(n) + "/" + std::to_string(total));
            ui_.ProcessMessages();
            if (!DoDeleteFile(indices[static_cast<std::size_t>(n - 1)])) {
                ui_.ShowError("Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...");
                UpdateDisplay();
                return;
            }
        }
    } catch (...) {
        UpdateDisplay();
        throw;
    }
    UpdateDisplay();
    ui_.Status("Fichier(s) supprimé.");
}

bool ArchiveEditor::DoDeleteFile(std::int32_t index)
{
    if (!IsFileFree(Archive.DirFile))
        return false;
    // The new directory goes to a temporary file first, so a failed write leaves the old one whole.
    AtomicFileWriter dir(Archive.DirFile);
    const TDirEntry* entries = Archive.Entries.data();
    auto before = static_cast<std::size_t>(index);
    auto after = static_cast<std::size_t>(Archive.Count - index - 1);
    dir.Write(entries, before * sizeof(TDirEntry));
    dir.Write(entries + before + 1, after * sizeof(TDirEntry));
    dir.Commit();
    Archive.Entries.erase(Archive.Entries.begin() + index);
    Archive.Count -= 1;
    return true;
}

}  // namespace dunvik
