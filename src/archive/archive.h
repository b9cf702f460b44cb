#pragma once
#include "archive_entry.h"
#include "archive_error.h"
#include "archive_format.h"
#include "check.h"
#include "format_table.h"
#include "progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

class PackedCopy;

// One file of an import and what it does to the archive.
struct ImportItem {
    std::string path;         // as given
    std::string name;         // the entry's name, in Windows-1252 bytes
    std::int64_t length = 0;  // the file's length when the import was planned
    std::int32_t index = 0;   // the entry it replaces, or the index it is added with
    bool replaces = false;
};

// What an import will do, in the order it does it: the entries replaced and the files added; and
// the entries it leaves out of the result.
struct ImportPlan {
    std::vector<ImportItem> items;
    std::vector<std::int32_t> removed;  // indices, none of them replaced
    int Replaced() const;
    int Added() const;
};

// The files that import sources stand for: a file itself, a folder the regular files directly
// inside it in byte order of their names. A source that is missing or neither is refused.
std::vector<std::string> FilesToImport(const std::vector<std::string>& sources);

// An open archive and every operation on it. Each operation takes plain arguments, enforces its own
// rules, holds the writer lock for as long as it changes files, and first makes sure that the
// directory on disk is still the one it holds. Failures are exceptions: ArchiveError with the
// program's own French text, IoError for a file that fails, Interrupted when `Progress` stops it.
class Archive {
public:
    // Opens the archive whose data file is `imgPath`, after finishing or undoing what an interrupted
    // command left beside it.
    static Archive Open(const std::string& imgPath);
    // Opens the archive that `format` reads, after finishing or undoing what its protocol can of an
    // interrupted command. The archive's own form, whatever the format table says.
    static Archive Open(std::unique_ptr<ArchiveFormat> format);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    const std::string& ImgFile() const;
    // Every file the archive is made of.
    std::vector<std::string> Files() const { return format_->OwnFiles(); }
    const std::vector<ArchiveEntry>& Entries() const { return entries_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    const ArchiveEntry& Entry(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }
    // The archive's form: what it can do, the games it serves, how its records count.
    const FormatRow& Form() const { return format_->Row(); }
    // The entries whose name is `name` (Windows-1252 bytes), ASCII letters compared without case.
    std::vector<std::int32_t> EntriesNamed(std::string_view name) const;
    // The open finished or undid a command that had been interrupted, or that had failed past its
    // commit point.
    bool Repaired() const { return repaired_; }
    // What the user is told of that repair; empty when there was none.
    std::string RepairText() const;
    // What the open was told when it handed an interrupted change of several archives to its settler
    // (shared_work.h), which finished or undid it; empty when there was none.
    const std::string& SharedWorkSettled() const { return sharedWorkSettled_; }
    // What the user must be told of the leftovers that the open could not use and left in the way.
    std::vector<std::string> LeftoverNotices() const;
    // A command of another program holds the archive's files now (it is still at work on them).
    bool HeldByAnotherProgram() const;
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
    // Puts `bytes` as the data of entry `index` in one change: over its sectors when they fit them
    // (through the undo journal), else appended and named by a directory published in one step.
    void PutEntryData(std::int32_t index, std::span<const std::uint8_t> bytes);
    // Appends a new entry named `name` (Windows-1252 bytes) holding `bytes`, in one change.
    void AddEntryData(const std::string& name, std::span<const std::uint8_t> bytes);
    // Gives an entry a new name of Windows-1252 bytes.
    void Rename(std::int32_t index, const std::string& name);
    // Removes the entries from the directory, all or none.
    void Delete(std::vector<std::int32_t> indices, Progress& progress);
    // Writes the archive anew with only the data its entries name, packed in directory order.
    void Rebuild(Progress& progress);
    // Which entry each file replaces (same name, ASCII case ignored) and which are added, with
    // every rule checked: the names, the files, the size of the result. Changes nothing.
    ImportPlan PlanImport(const std::vector<std::string>& files) const;
    // Writes the archive anew with the plan's files in place of the entries of the same name and
    // the others added at the end, without the entries it removes, packed as a rebuild leaves it:
    // all of it, or nothing.
    void Import(const ImportPlan& plan, Progress& progress);
    // What would trouble a user or the game. Changes nothing.
    std::vector<Finding> Check() const;

private:
    explicit Archive(std::unique_ptr<ArchiveFormat> format);
    enum class Purpose { Read, Change };
    // The directory on disk is the one held here, and no interrupted command left it to repair (nor,
    // for a change, left anything at all); otherwise nothing may be done.
    void RequireUnchanged(Purpose purpose) const;
    // How a command tells a file of the archive that another program holds, or that is missing:
    // as an open of it would, or (delete, rebuild, import) with the file's own text.
    enum class InUseText { AsAnOpen, FilesOwn };
    // The writer lock on the files that hold `parts`, once the directory on disk is known to be the
    // one held here.
    WriterLock LockForChange(ChangedParts parts, InUseText telling = InUseText::AsAnOpen);
    // Refuses, naming it, a data file that went since the open (the directory file alone is left).
    void RequireDataFile() const;
    // The format's changing side; an archive of a form that this program only reads is refused.
    ArchiveChanges& Changes() const;
    // Refuses, naming the entry and the reason, an entry whose data do not lie inside a data file of
    // `imgSize` bytes: they start before it (a negative offset) or run past its end.
    void RequireDataInside(std::int32_t index, std::int64_t imgSize) const;
    // Refuses a file of `length` bytes that would make an entry larger than the format allows.
    void RequireEntryFits(const std::string& path, std::int64_t length) const;
    ArchiveEntry DoAddFile(const std::string& path);
    // Appends `size` bytes that `copy` writes at the end of the data file (and returns the count of),
    // from a sector boundary, padded to a whole sector; returns the record that names them, for
    // `name`. On a failure the data file goes back to its length.
    ArchiveEntry AppendData(const std::string& name, std::int64_t size, const std::function<std::int64_t(File&)>& copy);
    // Writes the entry's sectors anew in place through the undo journal: `openSource` opens what the
    // bytes come from once the archive is locked, `checksum` gives the checksum of the new bytes and
    // the zeros after them over the entry's length, `write` puts them at the file's position;
    // `changedText` is the refusal when they do not read back as checksummed.
    void OverwriteEntry(std::int32_t index, const std::function<void()>& openSource,
                        const std::function<std::uint64_t(std::int64_t length)>& checksum,
                        const std::function<void(File& img)>& write, const std::string& changedText);
    // `img`: the data file, open. `archiveFiles`: the archive's own files, held open, which no output
    // may be.
    void DoExtractFile(File& img, std::int32_t index, const std::string& folder,
                       const std::vector<FileIdentity>& archiveFiles);
    // Writes a new archive of `count` entries beside this one, whose data `place` puts in packed
    // order and whose records it returns, and puts it in this one's place in one step.
    void WriteAnew(std::size_t count, const std::function<std::vector<ArchiveEntry>(PackedCopy&)>& place);

    std::unique_ptr<ArchiveFormat> format_;
    std::vector<ArchiveEntry> entries_;
    bool repaired_ = false;
    bool repairedAfterFailure_ = false;
    bool mustReopen_ = false;
    std::string sharedWorkSettled_;
};

// The format of the archive whose data file is `imgPath`, for a look that opens nothing.
std::unique_ptr<ArchiveFormat> FormatOf(const std::string& imgPath);
// The file is an archive of a format this program reads, by a look that opens no directory: a
// directory file belongs to it, or it is a one-file archive.
bool IsArchiveOfKnownFormat(const std::string& imgPath);
// What an interrupted command left beside the archive, as check reports it: what the next open will
// finish or undo, and what it cannot use.
std::vector<Finding> InterruptedWorkFindings(const ArchiveFormat& format);

// Makes a new empty archive of the form `form` (a row of the format table). Refuses, changing nothing,
// when any of its files exists; finishes or removes what an interrupted create of it left.
void CreateArchive(const std::string& imgPath, const FormatRow& form);

// A source of add, replace or import: a regular file that exists; refused, naming it, otherwise.
void RequireRegularFile(const std::string& path);

// An entry name that fits a directory of the form `form`: at most its longest name, in Windows-1252
// bytes.
void RequireEntryName(std::string_view name, const FormatRow& form);
// The rule it enforces, as refusals say it: "les noms ont une longueur maximum de 24".
std::string LongestNameRule(const FormatRow& form);

}  // namespace dunvik
