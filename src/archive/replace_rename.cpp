#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "sector_copy.h"

namespace dunvik {

void Archive::Replace(std::int32_t index, const std::string& file)
{
    const TDirEntry& entry = Entry(index);
    if (QueryFileSize(file) > std::int64_t{entry.Size} * SectorSize)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le fichier est trop gros pour remplacer '" + Cp1252ToUtf8(EntryName(entry)) + "'");
    // An entry that names the directory's own sectors (a damaged record) would overwrite it.
    if (entry.Size > 0 && entry.Offset >= 0 && entry.Offset < format_->FirstDataSector(entries_.size()))
        throw ArchiveError(ArchiveError::Kind::Refused, "L'entrée '" + Cp1252ToUtf8(EntryName(entry)) +
                                                            "' a des données dans l'en-tête ou le répertoire de " +
                                                            "l'archive : la remplacer les écraserait.");
    WriterLock lock = LockForChange({.data = true});
    File img = File::OpenReadWrite(ImgFile());
    File source = File::OpenRead(file);
    RequireOutsideArchive(source, file, format_->OwnFiles());
    std::int64_t position = EntryStart(entry, Offsets());
    std::int64_t length = EntryLength(entry);
    // Neither the zeros nor the data may carry the data file to 2 GiB, nor go before its start.
    if (position < 0 || !FitsDataFile(position + length)) {
        RequireDataInside(index, img.Size());  // names the entry and the reason
        return;                                // an empty entry: nothing to write
    }
    img.Seek(position);
    // The old bytes are kept aside until the new ones are flushed: an interrupted replace is undone
    // at the next open, a failed one at once.
    format_->KeepOldData(img, entry, position, length);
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
            format_->PutOldDataBack();
        } catch (...) {
            // What was kept stays for the next open to put back; the failure to report is the first.
        }
        throw;
    }
    source.Close();
    img.Close();
    format_->DropOldData();
}

void Archive::Rename(std::int32_t index, const std::string& name)
{
    RequireEntryName(name);
    WriterLock lock = LockForChange({.directory = true});
    TDirEntry& entry = entries_[static_cast<std::size_t>(index)];
    const TDirEntry previous = entry;
    SetEntryName(entry, name);
    try {
        format_->WriteRecord(entries_, index);
    } catch (...) {
        entry = previous;  // memory keeps agreeing with the file
        throw;
    }
}

}  // namespace dunvik
