#pragma once
#include "archive_entry.h"
#include "check.h"
#include "format_row.h"
#include "packed_copy.h"
#include "platform/file.h"
#include "recovery.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dunvik {

// What a change writes: the entries' data, the directory, or both.
struct ChangedParts {
    bool data = false;
    bool directory = false;
};

// A whole new archive written beside the old one: the entries' data go into `Data()` from
// `FirstSector()` on, `Prepare` makes the new archive whole and durable beside the old one, `Commit`
// publishes it in one step, and `Finish` puts its files in place. Dropped before `Commit`, it removes
// what it wrote and the old archive stays as it was.
class ArchiveRewrite {
public:
    virtual ~ArchiveRewrite() = default;
    virtual File& Data() = 0;
    virtual std::int32_t FirstSector() const = 0;
    // Flushes the data, which `data` describes as they were written, then writes and flushes the
    // directory `entries`; nothing is published yet.
    virtual void Prepare(const std::vector<ArchiveEntry>& entries, const WrittenData& data) = 0;
    // Makes the new archive the one that the next open finds, whatever happens after.
    virtual void Commit() = 0;
    // Past the commit: a failure here leaves the rest to the next open.
    virtual void Finish() = 0;
};

class ArchiveChanges;

// One way of laying out an archive on disk: where the directory is, how its records are read, and
// where data lie. The archive service asks it; nothing above it knows the layout. A form this program
// can change also has `Changes()`, its changing side; a form it only reads needs nothing more than
// the reading methods.
class ArchiveFormat {
public:
    virtual ~ArchiveFormat() = default;

    // The file that holds the entries' data, as the archive was named.
    virtual const std::string& DataFile() const = 0;
    // Every file the archive is made of: none may be a source or an output of a command.
    virtual std::vector<std::string> OwnFiles() const = 0;
    // The file that holds the directory: a file of its own, or the data file itself.
    virtual const std::string& DirectoryFile() const = 0;

    // The whole directory, in file order. Files that cannot be an archive of this format are refused
    // (ArchiveError) with the reason.
    virtual std::vector<ArchiveEntry> ReadDirectory() = 0;
    // The directory on disk is still the one last read or written through this object, and no
    // command has left work to finish since.
    virtual bool DirectoryIsUnchanged(const std::vector<ArchiveEntry>& entries) const = 0;
    // What is wrong with the layout itself, beyond the entries (a trailing partial record).
    virtual std::vector<Finding> LayoutFindings() const = 0;
    // The row of this form: what it can do.
    virtual const FormatRow& Row() const = 0;
    // The first unit (of the form's row) of the data file that may hold entries' data when the
    // directory has `count` records: by default the directory lives in a file of its own.
    virtual std::int64_t FirstDataUnit(std::size_t) const { return 0; }

    // The changing side: none for a form this program only reads.
    virtual ArchiveChanges* Changes() { return nullptr; }

    // What an interrupted command left beside the archive; changes nothing.
    std::vector<std::string> InterruptedWork() const;
    // Those of them that recovery cannot use and leaves alone, which keep the archive from being
    // changed; changes nothing.
    std::vector<std::string> UnusableLeftovers() const;
    // Finishes or undoes, under the writer lock, what its protocol can use of them; true when
    // something changed. A command of another process still at work makes it fail with the in-use
    // text. A pending transaction of several archives is first handed to its settler (shared_work.h).
    bool Recover();
    // Before a create of this archive: finishes or undoes what its protocol can use of the work files
    // when no data file is there, then refuses, changing nothing more, when any of its files exists or
    // a work file it cannot use is in the way.
    void MakeWayForCreate();
    // What this form's protocol makes of the work files beside the archive, looked at under the
    // writer lock or for a report; changes nothing. A form that writes no work files can use none:
    // by default, every one of them is left alone.
    virtual RecoveryPlan PlanRecovery() const;
};

// How a form publishes each kind of change so that an interruption leaves the old archive or the new
// one: the write methods of a format that this program can change, and the work files they leave.
class ArchiveChanges {
public:
    virtual ~ArchiveChanges() = default;

    // Refuses (ArchiveError) an archive whose files cannot be changed safely; any can by default.
    virtual void RequireChangeable() const {}
    // The stamp of the work files of this archive's changes: its form and which archive it is.
    virtual ArchiveStamp Stamp() const = 0;

    // `entries` from `first` on are new records whose data are written: makes the data durable, then
    // writes the whole directory `entries`.
    virtual void FlushDataThenWriteDirectory(const std::vector<ArchiveEntry>& entries, std::size_t first,
                                             WriterLock& lock) = 0;
    // Writes the record of entry `index` over the old one, in place.
    virtual void WriteRecordInPlace(const std::vector<ArchiveEntry>& entries, std::int32_t index) = 0;
    // Replaces the whole directory by `entries`, as short as they are, in one step.
    virtual void ReplaceDirectory(const std::vector<ArchiveEntry>& entries, WriterLock& lock) = 0;
    // Before records are added up to `entries.size()`: moves the data of the entries that lie where
    // the directory will grow, and gives them their new offsets, whose records the next
    // `FlushDataThenWriteDirectory` writes. By default the directory never runs into data.
    virtual void MakeRoomForDirectory(std::vector<ArchiveEntry>&) {}

    // Starts a new archive of `count` entries beside this one.
    virtual std::unique_ptr<ArchiveRewrite> BeginRewrite(WriterLock& lock, std::size_t count) = 0;
};

}  // namespace dunvik
