#pragma once
#include "archive_error.h"
#include "archive_format.h"
#include "check.h"
#include "dir_entry.h"
#include "progress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// An open archive and every operation on it. Each operation takes plain arguments, enforces its own
// rules, holds the writer lock for as long as it changes files, and first makes sure that the
// directory on disk is still the one it holds. Failures are exceptions: ArchiveError with the
// program's own French text, IoError for a file that fails, Interrupted when `Progress` stops it.
class Archive {
public:
    // Opens the archive whose data file is `imgPath`, after finishing or undoing what an interrupted
    // command left beside it.
    static Archive Open(const std::string& imgPath);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    const std::string& ImgFile() const;
    const std::vector<TDirEntry>& Entries() const { return entries_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    const TDirEntry& Entry(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }
    // The open finished or undid a command that had been interrupted.
    bool Repaired() const { return repaired_; }
    // A change was committed but its files could not all be put in place: only a new open, which
    // finishes it, shows the archive as it is.
    bool MustReopen() const { return mustReopen_; }

    // Copies the entries' data into files named after them in `folder` (which ends with "/").
    void Extract(const std::vector<std::int32_t>& indices, const std::string& folder, Progress& progress);
    // Appends each file's data and an entry named after it. The files copied whole before a failure
    // stay added.
    void Add(const std::vector<std::string>& files, Progress& progress);
    // Overwrites an entry's data with a file no larger than the entry.
    void Replace(std::int32_t index, const std::string& file);
    // Gives an entry a new name of Windows-1252 bytes.
    void Rename(std::int32_t index, const std::string& name);
    // Removes the entries from the directory, all or none.
    void Delete(std::vector<std::int32_t> indices, Progress& progress);
    // Writes the archive anew with only the data its entries name, packed in directory order.
    void Rebuild(Progress& progress);
    // What would trouble a user or the game. Changes nothing.
    std::vector<Finding> Check() const;

private:
    explicit Archive(std::unique_ptr<ArchiveFormat> format);
    // The directory on disk is the one held here; otherwise nothing may be done.
    void RequireUnchanged() const;
    // The writer lock on `parts`, once the directory on disk is known to be the one held here.
    WriterLock LockForChange(ChangedParts parts);
    TDirEntry DoAddFile(const std::string& path);
    // `archiveFiles`: the archive's own files, which no output may be.
    void DoExtractFile(std::int32_t index, const std::string& folder, const std::vector<FileIdentity>& archiveFiles);
    // Copies every entry's data into `rewrite`, packed in directory order; returns the new records.
    std::vector<TDirEntry> CopyEntries(ArchiveRewrite& rewrite, Progress& progress);

    std::unique_ptr<ArchiveFormat> format_;
    std::vector<TDirEntry> entries_;
    bool repaired_ = false;
    bool mustReopen_ = false;
};

// The format of the archive whose data file is `imgPath`, for a look that opens nothing.
std::unique_ptr<ArchiveFormat> FormatOf(const std::string& imgPath);

// An entry name that fits the directory: at most 24 Windows-1252 bytes.
void RequireEntryName(std::string_view name);

}  // namespace dunvik
