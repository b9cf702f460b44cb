#include "archive.h"

#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"

#include <algorithm>
#include <exception>

namespace dunvik {

void Archive::Add(const std::vector<std::string>& files, Progress& progress)
{
    for (const std::string& file : files)
        RequireEntryFits(file, QueryFileSize(file));
    WriterLock lock = LockForChange({.data = true, .directory = true});
    // Until the records name the data, a kill leaves them unnamed: the next open cuts them back.
    DataLengthRecord before(WorkFiles(ImgFile()), Changes().Stamp(), QueryFileSize(ImgFile()));
    // The directory may grow over data, which move out of its way before it is written. Until the
    // records are written, the file still names the old places, and so does memory.
    auto writeRecords = [&](std::size_t first) {
        if (first >= entries_.size())
            return;
        std::vector<ArchiveEntry> unmoved = entries_;
        try {
            Changes().MakeRoomForDirectory(entries_);
            Changes().FlushDataThenWriteDirectory(entries_, first, lock);
        } catch (...) {
            entries_ = std::move(unmoved);
            throw;
        }
    };
    int total = static_cast<int>(files.size());
    // Records wait until their data are flushed; one flush per batch keeps large adds fast.
    constexpr std::int64_t BatchBytes = std::int64_t{64} << 20;
    std::size_t firstUnwritten = entries_.size();
    std::int64_t copiedBytes = 0;
    try {
        for (int i = 0; i < total; ++i) {
            progress.Report("Ajout... " + std::to_string(i + 1) + "/" + std::to_string(total), i + 1, total);
            progress.CheckCancelled();
            entries_.push_back(DoAddFile(files[static_cast<std::size_t>(i)]));
            copiedBytes += entries_.back().DataLength();
            if (copiedBytes >= BatchBytes || i + 1 == total) {
                writeRecords(firstUnwritten);
                firstUnwritten = entries_.size();
                copiedBytes = 0;
            }
        }
    } catch (...) {
        // Keep the files copied whole before the failure; the error to report is the one that
        // stopped the batch.
        std::exception_ptr failure = std::current_exception();
        try {
            writeRecords(firstUnwritten);
        } catch (...) {
            entries_.resize(firstUnwritten);
        }
        std::rethrow_exception(failure);
    }
}

// Copies one file's data to the end of the data file; returns the record that names them, which
// is written once the data are flushed.
ArchiveEntry Archive::DoAddFile(const std::string& path)
{
    std::string name = NameToCp1252(FileNameOf(path));
    File source = File::OpenRead(path);
    RequireOutsideArchive(source, path, format_->OwnFiles());
    std::int64_t sourceSize = source.Size();
    RequireEntryFits(path, sourceSize);
    // The bytes measured above and no more, so a file that grows meanwhile cannot pass the bound.
    ArchiveEntry entry = AppendData(name, sourceSize, [&](File& img) { return CopyBytes(source, img, sourceSize); });
    source.Close();
    return entry;
}

ArchiveEntry Archive::AppendData(const std::string& name, std::int64_t size,
                                 const std::function<std::int64_t(File&)>& copy)
{
    File img = File::OpenReadWrite(ImgFile());
    std::int64_t imgSize = img.Size();
    // The data start on a sector boundary even when the file ends part-way through a sector.
    std::int64_t start = SectorsFor(imgSize) * SectorSize;
    if (!FitsDataFile(start + SectorsFor(std::min(size, DataFileLimit)) * SectorSize))
        throw IoError(IoError::SeekOutOfRange);
    ArchiveEntry entry;
    entry.start = start;
    entry.SetName(std::string_view(name).substr(0, Form().longestName));  // a longer file name is cut
    img.Seek(imgSize);
    try {
        WriteZeros(img, start - imgSize);
        std::int64_t copied = copy(img);
        entry.length = SectorsFor(copied) * SectorSize;
        if (copied % SectorSize != 0)
            WriteZeros(img, SectorSize - copied % SectorSize);
    } catch (...) {
        // No entry names what was written: the data file goes back to its length. A crash before
        // that leaves the same unnamed bytes, which a rebuild reclaims.
        try {
            img.Truncate(imgSize);
        } catch (...) {
            // The failure to report is the first one.
        }
        throw;
    }
    img.Close();
    return entry;
}

}  // namespace dunvik
