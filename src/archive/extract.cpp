#include "archive.h"

#include "platform/cp1252.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

void ArchiveEditor::ExtractFiles()
{
    if (lbDisplay.SelectedCount() == 0)
        return;
    std::optional<std::string> chosen = ui_.BrowseForFolder(Options.LastFileDir, "Choisir le répertoire d'extraction...");
    if (!chosen)
        return;
    std::string folder = *chosen + "/";
    Options.LastFileDir = folder;
    ExtractSelectionTo(folder);
}

void ArchiveEditor::ExtractSelectionTo(const std::string& folder)
{
    BusyState busy(ui_);
    int total = lbDisplay.SelectedCount();
    int done = 0;
    for (int row = 0; row < lbDisplay.Count(); ++row) {
        if (!lbDisplay.IsSelected(row))
            continue;
        ++done;
        ui_.Status(ProgressText("Extraction... ", done, total));
        ui_.ProcessMessages();
        DoExtractFile(GetFileIndex(row), folder);
    }
}

void ArchiveEditor::DoExtractFile(std::int32_t index, const std::string& folder)
{
    const TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    std::string_view name = EntryName(entry);
    // A name must never lead the output out of the chosen folder.
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        throw IoError(IoError::BadFileName);
    File img = File::OpenRead(Archive.ImgFile);
    File output = File::Create(folder + Cp1252ToUtf8(name));
    img.Seek(std::int64_t{entry.Offset} * SectorSize);
    CopySectors(img, output, entry.Size);
    img.Close();
    output.Close();
    ui_.Status("Fichier(s) extrait.");
}

}  // namespace dunvik
