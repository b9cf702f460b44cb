#pragma once
// What every format's publish and recovery protocol shares, knowing no format: the names of the
// program's work files beside an archive, which of them are the program's own, the stamp by which a
// work file names the form and the archive it was made for, and what the user is told of a leftover.
#include "archive_entry.h"
#include "checksum.h"
#include "platform/file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// What a command says when another process holds the archive.
extern const char* const ArchiveInUseText;
// What delete and rebuild say when another program holds the data file, or it is missing.
extern const char* const DataFileInUseText;
// What they say when another program holds the directory file.
extern const char* const DirFileInUseText;
[[noreturn]] void ThrowArchiveInUse();
// What every command says of an archive whose directory file is there without its data file.
std::string MissingDataFileText(const std::string& imgPath);
// Opens one of the archive's files for reading; one that a writer of another process holds is
// refused with the in-use text.
File OpenArchiveFile(const std::string& path);

// The program's own files beside an archive while a command changes it. Every name is the data
// file's name behind a dot with a suffix of ours ("gta3.img" gives ".gta3.img.dunvik-undo"), so that
// recovery touches nothing else. Which of them a change writes is its format's protocol.
struct WorkFiles {
    explicit WorkFiles(const std::string& imgPath);

    std::string folder;
    std::string newImg;       // a new data file (or whole one-file archive) while it is written
    std::string newDir;       // a new directory file while it is written
    std::string newManifest;  // a manifest while it is written
    std::string manifest;     // the lengths and checksums of a new pair, once committed
    std::string undo;         // bytes about to be overwritten in place and their place, complete and flushed
    std::string newUndo;      // the undo record while it is written
    std::string dataLength;   // the data file's length before an add appended to it
    // A mark that a change committed, then failed to put its files in place (not an interruption):
    // the next open finishes it and says so.
    std::string failed;

    std::array<const std::string*, 8> All() const
    {
        return {&newImg, &newDir, &newManifest, &manifest, &undo, &newUndo, &dataLength, &failed};
    }
    // Those of them that exist, whoever put them there. Changes nothing.
    std::vector<std::string> Present() const;
};

// The form of archive a work file was made for, and the archive: a manifest or undo record carries
// it, and recovery uses only those that carry its own (a work file of the other form, beside an
// archive of the same name, is never played back).
struct ArchiveStamp {
    std::uint32_t form = 0;         // the format's number in the format table
    std::uint32_t reserved = 0;     // zero
    std::uint64_t archiveName = 0;  // checksum of the data file's name
    bool operator==(const ArchiveStamp&) const = default;
};
// `kind`: the sum the name is hashed by, that of the work file that carries the stamp.
ArchiveStamp StampFor(std::uint32_t form, const std::string& imgPath, ChecksumKind kind = ChecksumKind::Xxh3);

// A work file under one of our names that is ours to use: a regular file (not a link, which would
// send our writes or renames elsewhere) of the archive's owner or of this user, not planted by
// someone else in a shared folder.
class Ownership {
public:
    explicit Ownership(const std::string& imgPath);
    bool Ours(const std::string& path) const;

private:
    std::uint32_t archiveOwner_;
};

// What a format's protocol makes of the work files beside its archive.
struct RecoveryPlan {
    // Finishes or undoes the change the work files tell of, under the lock that recovery holds; none
    // when there is none to finish or undo.
    std::function<void()> repair;
    std::vector<std::string> removable;  // our own files that a finished or undone change no longer needs
    // Files that recovery cannot use and leaves alone: not regular files, not ours, of another form's
    // protocol or another archive, or not matching the archive as it is now. They keep the archive
    // from being changed.
    std::vector<std::string> unusable;
};

// A plan that leaves alone, as unusable, every work file beside the archive that is not ours; the
// format's protocol sorts the rest.
RecoveryPlan PlanLeavingOthersFiles(const WorkFiles& work, const Ownership& ownership);

// What the open, the changing commands and the check say of a leftover that recovery cannot use.
std::string UnusableLeftoverText(const std::string& path);
// The texts of several, each followed by an empty line.
std::string UnusableLeftoversText(const std::vector<std::string>& paths);

// Takes the writer lock on those of `files` that exist before a repair: a command at work holds it
// on the archive's files (or, for a create, on its work files) from before its first work file until
// after its last, so with the lock had, what is there was left by a command that died. Another
// process at work makes it fail with the in-use text.
void LockForRecovery(WriterLock& lock, const std::vector<std::string>& files);
// Creates the work file `path` to take the place of `like` (locked, with its mode and owner), which
// the caller fills.
File CreateWorkFile(const std::string& path, const std::string& like, WriterLock& lock);
// Create: refuses, naming it, a name where something exists (a link included).
void RequireAbsent(const std::string& path);
// Create: writes `bytes` to the new work file `path`, of the mode the umask gives a new file, and
// flushes it, locked until `lock` goes, so that
// another command's recovery never takes the files of a create still at work for those of a dead one.
void WriteWorkFile(const std::string& path, std::string_view bytes, WriterLock& lock);
// Create: gives the work file `temporary` the name `target` without replacing anything there, and
// flushes the folder; the work file is removed when it cannot.
void MoveIntoPlace(const std::string& temporary, const std::string& target);
// A change past its commit point failed: marks it (`work.failed`, flushed) for the next open, which
// finishes it and tells a failure from an interruption. The failure to report is the one that stopped
// the change: a mark that cannot be written leaves the repair told as after an interruption.
void MarkFailurePastCommit(const WorkFiles& work);
// Removes a work file that this command created, after a failure: the failure to report is that one.
void RemoveAfterFailure(const std::string& path);

// Add: the data file's length before the add appends to it, kept in `work.dataLength` (flushed, the
// folder flushed) for as long as the object lives, so that the data of an add that dies are cut back
// at the next open. A record that outlives its add (its removal lost to a power cut) cuts nothing
// that the directory names; one that is not whole was cut before the add appended anything.
class DataLengthRecord {
public:
    DataLengthRecord(const WorkFiles& work, ArchiveStamp stamp, std::int64_t length);
    ~DataLengthRecord();
    DataLengthRecord(const DataLengthRecord&) = delete;
    DataLengthRecord& operator=(const DataLengthRecord&) = delete;

private:
    std::string path_;
};
// The length such a record holds, when it is whole and made for this archive (data file `imgPath`) of
// form `form`; recovery removes any other.
std::optional<std::int64_t> RecordedDataLength(const std::string& recordPath, std::uint32_t form,
                                               const std::string& imgPath);
// Recovery, under the writer's lock: cuts the data file back to `length`, but never below the end of
// the data that `entries` (the directory as it is now) name, and flushes it.
void CutUnnamedData(const std::string& imgPath, std::int64_t length, const std::vector<ArchiveEntry>& entries);

// The checksum of a file's first `length` bytes from where it stands; false when it holds fewer.
bool AddFileBytes(Checksum& sum, File& file, std::int64_t length);
// The checksum of a file's first `length` bytes; none when it holds fewer.
std::optional<std::uint64_t> ChecksumOf(File& file, std::int64_t length, ChecksumKind kind = ChecksumKind::Xxh3);
// The file holds exactly `length` bytes with this checksum.
bool Holds(const std::string& path, std::int64_t length, std::uint64_t checksum,
           ChecksumKind kind = ChecksumKind::Xxh3);

}  // namespace dunvik
