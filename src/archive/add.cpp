#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "sector_copy.h"

#include <exception>
#include <limits>

namespace dunvik {

void ArchiveEditor::AddFiles()
{
    OpenFileRequest request = AnyFileRequest("Ajouter des Fichiers...");
    request.multiSelect = true;
    std::vector<std::string> files = ui_.OpenFiles(request);
    if (files.empty())
        return;
    AddChosenFiles(files);
}

void ArchiveEditor::AddChosenFiles(const std::vector<std::string>& files)
{
    BusyState busy(ui_);
    Options.LastFileDir = FolderOf(files.front());
    int total = static_cast<int>(files.size());
    try {
        for (int i = 0; i < total; ++i) {
            ui_.Status("Ajout... " + std::to_string(i + 1) + "/" + std::to_string(total));
            ui_.ProcessMessages();
            DoAddFile(files[static_cast<std::size_t>(i)]);
        }
    } catch (...) {
        // Show what the files now hold before the error: the entries added so far.
        std::exception_ptr failure = std::current_exception();
        try {
            DoOpenArchive(Archive.ImgFile);
        } catch (...) {
            // The reload closed the archive; the error that stopped the batch is the one to report.
        }
        std::rethrow_exception(failure);
    }
    DoOpenArchive(Archive.ImgFile);
    if (lbDisplay.Count() > 0) {
        lbDisplay.SetCurrent(lbDisplay.Count() - 1);
        ui_.ListSelectionChanged();
    }
    ui_.Status("Fichier(s) ajouté.");
}

OpenFileRequest ArchiveEditor::AnyFileRequest(const std::string& title) const
{
    OpenFileRequest request;
    request.title = title;
    request.filter = "Tous les fichiers (*.*)|*.*";
    request.initialDir = Options.LastFileDir;
    return request;
}

void ArchiveEditor::DoAddFile(const std::string& path)
{
    File img = File::OpenReadWrite(Archive.ImgFile);
    File source = File::OpenRead(path);
    std::int64_t imgSize = img.Size();
    // The data start on a sector boundary even when the file ends part-way through a sector.
    std::int64_t start = (imgSize + SectorSize - 1) / SectorSize * SectorSize;
    TDirEntry entry{};
    entry.Offset = static_cast<std::int32_t>(start / SectorSize);
    SetEntryName(entry, Utf8ToCp1252(FileNameOf(path)));
    img.Seek(imgSize);
    WriteZeros(img, start - imgSize);
    std::int64_t copied = CopyBytes(source, img, std::numeric_limits<std::int64_t>::max());
    entry.Size = static_cast<std::int32_t>((copied + SectorSize - 1) / SectorSize);
    if (copied % SectorSize != 0)
        WriteZeros(img, SectorSize - copied % SectorSize);
    source.Close();
    img.Close();

    File dir = File::OpenReadWrite(Archive.DirFile);
    std::int64_t records = dir.Size() / static_cast<std::int64_t>(sizeof(TDirEntry));
    dir.Seek(records * static_cast<std::int64_t>(sizeof(TDirEntry)));
    dir.Write(&entry, sizeof entry);
    dir.Truncate((records + 1) * static_cast<std::int64_t>(sizeof(TDirEntry)));
    dir.Close();
}

}  // namespace dunvik
