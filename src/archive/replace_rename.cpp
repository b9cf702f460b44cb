#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

void ArchiveEditor::ReplaceFile()
{
    if (lbDisplay.SelectedCount() != 1)
        return;
    std::int32_t index = GetFileIndex(lbDisplay.SelectedRows().front());
    const TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    std::string name = Cp1252ToUtf8(EntryName(entry));
    OpenFileRequest request = AnyFileRequest("Remplacement...");
    request.defaultName = name;
    std::vector<std::string> chosen = ui_.OpenFiles(request);
    if (chosen.empty())
        return;
    Options.LastFileDir = FolderOf(chosen.front());
    if (QueryFileSize(chosen.front()) > std::int64_t{entry.Size} * SectorSize) {
        ui_.ShowError("Le fichier est trop gros pour remplacer '" + name + "'");
        return;
    }
    DoReplaceFile(index, chosen.front());
}

void ArchiveEditor::DoReplaceFile(std::int32_t index, const std::string& path)
{
    BusyState busy(ui_);
    std::optional<WriterLock> lock = LockForChange({.img = true});
    if (!lock)
        return;
    const TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    File img = File::OpenReadWrite(Archive.ImgFile);
    File source = File::OpenRead(path);
    RequireOutsideArchive(source, path, img, Archive.DirFile);
    std::int64_t position = std::int64_t{entry.Offset} * SectorSize;
    std::int64_t length = entry.Size > 0 ? std::int64_t{entry.Size} * SectorSize : 0;
    // Neither the zeros nor the data may carry the data file to 2 GiB.
    if (position + length >= DataFileLimit)
        throw IoError(IoError::SeekOutOfRange);
    img.Seek(position);
    // The old bytes are kept aside until the new ones are flushed: an interrupted replace is undone
    // at the next open, a failed one at once.
    WorkFiles work(Archive.ImgFile);
    WriteUndoRecord(work, img, position, length);
    try {
        img.Seek(position);
        WriteZeros(img, length);
        img.Seek(position);
        // Never past the entry's end, even if the file grew since its size was checked.
        CopyBytes(source, img, length);
        img.Flush();
    } catch (...) {
        img.Close();
        try {
            PlayBackUndoRecord(work, Archive.ImgFile);
        } catch (...) {
            // The record stays for the next open to play back; the failure to report is the first.
        }
        throw;
    }
    source.Close();
    img.Close();
    RemoveUndoRecord(work);
    ui_.Status("Fichier remplacé.");
}

void ArchiveEditor::RenameFile()
{
    if (lbDisplay.SelectedCount() != 1)
        return;
    std::int32_t index = GetFileIndex(lbDisplay.SelectedRows().front());
    std::string current = Cp1252ToUtf8(EntryName(Archive.Entries[static_cast<std::size_t>(index)]));
    std::optional<std::string> typed =
        ui_.PromptText("Renommer...", "Entrer le nouveau nom pour '" + current + "'...", current);
    if (!typed)
        return;
    std::string newName = NameToCp1252(*typed);  // a character Windows-1252 lacks is refused, not replaced
    if (newName.size() > NameSize) {
        ui_.ShowError("Les noms ont une longueur maximum de 24");
        return;
    }
    DoRenameFile(index, newName);
}

void ArchiveEditor::DoRenameFile(std::int32_t index, const std::string& newName)
{
    BusyState busy(ui_);
    std::optional<WriterLock> lock = LockForChange({.dir = true});
    if (!lock)
        return;
    File dir = File::OpenReadWrite(Archive.DirFile);
    TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    const TDirEntry previous = entry;
    SetEntryName(entry, newName);
    try {
        dir.Seek(std::int64_t{index} * static_cast<std::int64_t>(sizeof(TDirEntry)));
        dir.Write(&entry, sizeof entry);
        dir.Flush();
        loadedDir_ = IdentityOf(dir);
        dir.Close();
    } catch (...) {
        entry = previous;  // memory keeps agreeing with the list
        throw;
    }
    UpdateDisplay();
    ui_.Status("Fichier renommé.");
}

}  // namespace dunvik
