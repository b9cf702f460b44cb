#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"

#include <exception>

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
    std::optional<WriterLock> lock = LockForChange({.img = true, .dir = true});
    if (!lock)
        return;
    int total = static_cast<int>(files.size());
    // Records wait until their data are flushed; one flush per batch keeps large adds fast.
    constexpr std::int64_t BatchBytes = std::int64_t{64} << 20;
    std::vector<TDirEntry> copied;
    std::int64_t copiedBytes = 0;
    try {
        for (int i = 0; i < total; ++i) {
            ui_.Status("Ajout... " + std::to_string(i + 1) + "/" + std::to_string(total));
            ui_.ProcessMessages();
            copied.push_back(DoAddFile(files[static_cast<std::size_t>(i)]));
            copiedBytes += std::int64_t{copied.back().Size} * SectorSize;
            if (copiedBytes >= BatchBytes || i + 1 == total) {
                AppendRecords(copied, *lock);
                copied.clear();
                copiedBytes = 0;
            }
        }
    } catch (...) {
        // Keep the files copied whole before the failure, and show what the files now hold.
        std::exception_ptr failure = std::current_exception();
        try {
            AppendRecords(copied, *lock);
            DoOpenArchive(Archive.ImgFile);
        } catch (...) {
            // The error that stopped the batch is the one to report; the reload closed the archive.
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

TDirEntry ArchiveEditor::DoAddFile(const std::string& path)
{
    std::string name = NameToCp1252(FileNameOf(path));
    File img = File::OpenReadWrite(Archive.ImgFile);
    File source = File::OpenRead(path);
    RequireOutsideArchive(source, path, img, Archive.DirFile);
    std::int64_t imgSize = img.Size();
    // The data start on a sector boundary even when the file ends part-way through a sector.
    std::int64_t start = (imgSize + SectorSize - 1) / SectorSize * SectorSize;
    std::int64_t sourceSize = source.Size();
    if (start + (sourceSize + SectorSize - 1) / SectorSize * SectorSize >= DataFileLimit)
        throw IoError(IoError::SeekOutOfRange);
    TDirEntry entry{};
    entry.Offset = static_cast<std::int32_t>(start / SectorSize);
    SetEntryName(entry, name);
    img.Seek(imgSize);
    WriteZeros(img, start - imgSize);
    // The bytes measured above and no more, so a file that grows meanwhile cannot pass the bound.
    std::int64_t copied = CopyBytes(source, img, sourceSize);
    entry.Size = static_cast<std::int32_t>((copied + SectorSize - 1) / SectorSize);
    if (copied % SectorSize != 0)
        WriteZeros(img, SectorSize - copied % SectorSize);
    source.Close();
    img.Close();
    return entry;
}

// The data are flushed before the records that name them are published, in a whole new directory.
void ArchiveEditor::AppendRecords(const std::vector<TDirEntry>& records, WriterLock& lock)
{
    if (records.empty())
        return;
    File::OpenRead(Archive.ImgFile).Flush();
    dunvik::AppendRecords(WorkFiles(Archive.ImgFile), Archive.DirFile, records, lock);
}

}  // namespace dunvik
