#pragma once
#include "dir_entry.h"
#include "platform/file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// The two files of an archive as the commands change them: when either path is a symbolic link,
// both are the files the links name (so that the archive that other programs read through the links
// is the one changed, and the links stay), in absolute form.
struct ArchivePaths {
    std::string img;
    std::string dir;
};
// The data file at `imgPath` and the directory beside it (found as the open finds it).
ArchivePaths ResolveArchivePaths(const std::string& imgPath);
// Why the archive cannot be changed safely; empty when it can. Its two files must lie in one folder,
// where the work files of a change go and where one folder flush makes its renames durable.
std::string RefusalToChange(const std::string& imgPath, const std::string& dirPath);

// What a command says when another process holds the archive.
extern const char* const ArchiveInUseText;
// What delete and rebuild say when another program holds the data file, or it is missing.
extern const char* const DataFileInUseText;
[[noreturn]] void ThrowArchiveInUse();
// Opens one of the archive's two files for reading; one that a writer of another process holds is
// refused with the in-use text.
File OpenArchiveFile(const std::string& path);

// The program's own files beside an archive while a command changes it. Every name is the data
// file's name behind a dot with a suffix of ours ("gta3.img" gives ".gta3.img.dunvik-undo"), so that
// recovery touches nothing else.
struct WorkFiles {
    explicit WorkFiles(const std::string& imgPath);

    std::string folder;
    std::string newImg;       // rebuild: the new data file while it is written
    std::string newDir;       // add, delete, rebuild: a new directory while it is written
    std::string newManifest;  // rebuild: the manifest while it is written
    std::string manifest;     // rebuild: the lengths and checksums of the new pair, once committed
    std::string undo;         // replace: the entry's old bytes and their place, complete and flushed
    std::string newUndo;      // replace: the undo record while it is written

    std::array<const std::string*, 6> All() const
    {
        return {&newImg, &newDir, &newManifest, &manifest, &undo, &newUndo};
    }
};

// The leftovers of an interrupted command for this archive. Changes nothing.
std::vector<std::string> FindInterruptedWork(const std::string& imgPath, const std::string& dirPath);

// What the next open would do with the leftovers. Changes nothing.
struct RecoveryPlan {
    bool playBackUndo = false;           // an undo record that is whole and made for this archive
    bool finishRebuild = false;          // a committed rebuild whose new files are whole
    std::vector<std::string> removable;  // our own files that a finished or undone command no longer needs
    // Files that recovery cannot use and leaves alone: not regular files, not ours, or not
    // matching the archive as it is now. They keep the archive from being changed.
    std::vector<std::string> unusable;
};
RecoveryPlan PlanRecovery(const std::string& imgPath, const std::string& dirPath);

// The leftovers that recovery would leave alone (PlanRecovery's unusable files); none when there are
// no leftovers at all, which is looked at first and cheaply.
std::vector<std::string> UnusableLeftovers(const std::string& imgPath, const std::string& dirPath);
// What the open, the changing commands and the check say of a leftover that recovery cannot use.
std::string UnusableLeftoverText(const std::string& path);

// Finishes or undoes what an interrupted command left, as PlanRecovery says: a committed rebuild is
// put in place, a replace's undo record played back, our own stray temporaries removed; what it
// cannot use stays, and the old pair with it. True when something was repaired. A command of another
// process still at work (it holds the archive's lock) makes it fail with the in-use text.
bool RecoverInterruptedWork(const std::string& imgPath, const std::string& dirPath);

// Add, delete: writes `entries` as the new directory beside the old one, flushes it, locks it and
// renames it into place, then flushes the folder. The directory is thus always whole and old or
// whole and new, whatever order the disk writes its data and its names in.
void PublishDirectory(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& entries,
                      WriterLock& lock);
// Add: the directory on disk, its whole records, followed by `records`, published as above.
void AppendRecords(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& records,
                   WriterLock& lock);

// Rebuild: creates the new data file (locked, with the old one's mode and owner), which the caller
// fills.
File CreateNewDataFile(const WorkFiles& work, const std::string& imgPath, WriterLock& lock);
// Rebuild, once the new data file is written and flushed: writes the new directory, then the
// manifest that names both new files by length and checksum, all flushed; nothing is committed yet.
void PrepareRebuildCommit(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& entries,
                          WriterLock& lock);
// Renames the manifest into place, the one step that commits the rebuild.
void CommitRebuild(const WorkFiles& work);
// Rebuild, failed before its commit point: removes its new files (what cannot be removed is left
// for the next open, the failure to report being the one that stopped the rebuild).
void AbandonRebuild(const WorkFiles& work);
// Rebuild, past its commit point: puts the new data file, then the new directory, in place, each
// rename flushed before the next step, and removes the manifest.
void FinishRebuild(const WorkFiles& work, const std::string& imgPath, const std::string& dirPath);

// Replace: saves the `length` bytes at `position` of the data file (those that exist), with the
// directory record of the entry they belong to, in a flushed undo record, before they are
// overwritten.
// A header or directory changed in place (an archive of one file) passes no entry and, as
// `written`, the bytes about to be written, by which recovery tells the file it was made for.
void WriteUndoRecord(const WorkFiles& work, File& img, const TDirEntry& entry, std::int64_t position,
                     std::int64_t length, std::string_view written = {});
// Puts the saved bytes back, flushes the data file and removes the record. False, with nothing
// changed, for a record that is not whole or not made for the archive as it is now.
bool PlayBackUndoRecord(const WorkFiles& work, const std::string& imgPath, const std::string& dirPath);
// The new bytes are flushed: the record goes, and its removal is flushed, so that it cannot come
// back after a power cut and undo the replace, nor cut off what later commands added.
void RemoveUndoRecord(const WorkFiles& work);

}  // namespace dunvik
