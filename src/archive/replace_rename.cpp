#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "undo_journal.h"

#include <algorithm>
#include <optional>

namespace dunvik {

void Archive::Replace(std::int32_t index, const std::string& file)
{
    const ArchiveEntry& entry = Entry(index);
    if (QueryFileSize(file) > entry.length)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le fichier est trop gros pour remplacer '" + Cp1252ToUtf8(entry.Name()) + "'");
    std::optional<File> source;
    std::int64_t sourceBytes = 0;
    OverwriteEntry(
        index,
        [&] {
            source = File::OpenRead(file);
            RequireOutsideArchive(*source, file, format_->OwnFiles());
        },
        [&](std::int64_t length) {
            // Never past the entry's end, even if the file grew since its size was checked.
            sourceBytes = std::min(source->Size(), length);
            return ChecksumOfSpan(*source, sourceBytes, length);
        },
        [&](File& img) {
            source->Seek(0);
            CopyBytes(*source, img, sourceBytes);
        },
        "Le fichier '" + PrintableUtf8(file) + "' a changé pendant le remplacement.");
}

void Archive::OverwriteEntry(std::int32_t index, const std::function<void()>& openSource,
                             const std::function<std::uint64_t(std::int64_t length)>& checksum,
                             const std::function<void(File& img)>& write, const std::string& changedText)
{
    const ArchiveEntry& entry = Entry(index);
    // An entry that names the directory's own sectors (a damaged record) would overwrite it.
    if (entry.length > 0 && entry.start >= 0 && entry.start < format_->FirstDataUnit(entries_.size()) * Form().unit)
        throw ArchiveError(ArchiveError::Kind::Refused, "L'entrée '" + Cp1252ToUtf8(entry.Name()) +
                                                            "' a des données dans l'en-tête ou le répertoire de " +
                                                            "l'archive : la remplacer les écraserait.");
    WriterLock lock = LockForChange({.data = true});
    File img = File::OpenReadWrite(ImgFile());
    openSource();
    std::int64_t position = entry.start;
    std::int64_t length = entry.DataLength();
    // Neither the zeros nor the data may carry the data file to 2 GiB, nor go before its start.
    if (position < 0 || !FitsDataFile(position + length)) {
        RequireDataInside(index, img.Size());  // names the entry and the reason
        return;                                // an empty entry: nothing to write
    }
    std::uint64_t newChecksum = checksum(length);
    // The old bytes are kept aside until the new ones are flushed: an interrupted replace is undone
    // at the next open, a failed one at once.
    UndoJournal journal(WorkFiles(ImgFile()), Changes().Stamp(), ImgFile(), img, entry, position, length, newChecksum);
    img.Seek(position);
    WriteZeros(img, length);
    img.Seek(position);
    write(img);
    img.Flush();
    // The entry holds the bytes the record names as the change's own, or the change is undone: a
    // record brought back by a power cut must find them to know the change done.
    img.Seek(position);
    if (ChecksumOfSpan(img, length, length) != newChecksum)
        throw ArchiveError(ArchiveError::Kind::Refused, changedText);
    ThrowIfInterrupted();  // the last place a Ctrl-C still stops it: the journal puts the old bytes back
    journal.Commit();
}

void Archive::Rename(std::int32_t index, const std::string& name)
{
    RequireEntryName(name, Form());
    WriterLock lock = LockForChange({.directory = true});
    ArchiveEntry& entry = entries_[static_cast<std::size_t>(index)];
    const ArchiveEntry previous = entry;
    entry.SetName(name);
    try {
        Changes().WriteRecordInPlace(entries_, index);
    } catch (...) {
        entry = previous;  // memory keeps agreeing with the file
        throw;
    }
}

}  // namespace dunvik
