#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

void ArchiveEditor::ExtractFiles()
{
    if (lbDisplay.SelectedCount() == 0)
        return;
    std::optional<std::string> chosen =
        ui_.BrowseForFolder(Options.LastFileDir, "Choisir le répertoire d'extraction...");
    if (!chosen)
        return;
    std::string folder = *chosen + "/";
    Options.LastFileDir = folder;
    ExtractSelectionTo(folder);
}

bool ArchiveEditor::ExtractSelectionTo(const std::string& folder)
{
    BusyState busy(ui_);
    // Held open for the whole extraction, so no writer can move the data meanwhile; and the data read
    // must be those the directory in memory names.
    File img = File::OpenRead(Archive.ImgFile);
    if (!ArchiveOnDiskIsLoaded()) {
        img.Close();
        ReloadChangedArchive();
        return false;
    }
    std::vector<int> rows = lbDisplay.SelectedRows();
    int total = static_cast<int>(rows.size());
    int done = 0;
    for (int row : rows) {
        ++done;
        ui_.Status(ProgressText("Extraction... ", done, total));
        ui_.ProcessMessages();
        DoExtractFile(GetFileIndex(row), folder);
    }
    return true;
}

void ArchiveEditor::DoExtractFile(std::int32_t index, const std::string& folder)
{
    const TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    std::string_view name = EntryName(entry);
    // A name must never lead the output out of the chosen folder. An empty name makes the output
    // path the folder itself, which cannot be opened as a file.
    if (name.empty())
        throw IoError(IoError::AccessDenied);
    if (!IsExtractableName(name))
        throw IoError(IoError::BadFileName);
    File img = File::OpenRead(Archive.ImgFile);
    std::string path = folder + Cp1252ToUtf8(name);
    // An entry named like the archive's own files must not overwrite them.
    File output = File::CreateOutput(path, {IdentityOf(img), IdentityOf(Archive.DirFile)});
    try {
        img.Seek(std::int64_t{entry.Offset} * SectorSize);
        CopySectors(img, output, entry.Size);
    } catch (const Interrupted&) {
        dunvik::DeleteFile(path);  // a file cut short on purpose must not pass for a whole one
        throw;
    }
    img.Close();
    output.Close();
    ui_.Status("Fichier(s) extrait.");
}

}  // namespace dunvik
