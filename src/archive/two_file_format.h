#pragma once
#include "archive_format.h"
#include "archive_paths.h"
#include "dir_entry.h"

namespace dunvik {

// The archive as two files side by side: the data file (`gta3.img`), a plain run of 2048-byte
// sectors, and the directory file (`gta3.dir`), a flat array of 32-byte records with no header.
//
// Its protocol: add and delete publish a whole new directory by one rename; rename writes its record
// in place; replace goes through the undo journal; a rebuild or import writes the new pair beside the
// old one and commits it by renaming a manifest into place, which the next open finishes; create puts
// the data file, then the directory, in place, and the next open or create finishes what it left.
class TwoFileFormat final : public ArchiveFormat, public ArchiveChanges {
public:
    // Its number in the format table and in its work files' stamps.
    static constexpr std::uint32_t Form = 1;

    // The archive whose data file is `imgPath`, with the directory file that belongs to it, found or
    // not; both are the files their links name, where links are given.
    explicit TwoFileFormat(const std::string& imgPath);
    explicit TwoFileFormat(ArchivePaths paths);

    static constexpr auto RecordSize = static_cast<std::int64_t>(sizeof(TDirEntry));
    // How strongly the files at `paths` are of this form: a directory file that belongs to the data
    // file claims it whatever the data file starts with, most strongly when it is whole records, less
    // when it ends with a partial one (the open reads the whole ones, the check names the rest).
    static constexpr int WholeRecordsBid = 100;
    static constexpr int DirectoryFileBid = 60;
    static int Bid(const ArchivePaths& paths);

    // Makes an empty archive of this form, after removing what an interrupted create of it left.
    static void Create(const std::string& imgPath);

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_, dirPath_}; }
    const std::string& DirectoryFile() const override { return dirPath_; }
    std::vector<ArchiveEntry> ReadDirectory() override;
    bool DirectoryIsUnchanged(const std::vector<ArchiveEntry>& entries) const override;
    std::vector<Finding> LayoutFindings() const override;
    const FormatRow& Row() const override;
    ArchiveChanges* Changes() override { return this; }
    RecoveryPlan PlanRecovery() const override;

    void RequireChangeable() const override;
    ArchiveStamp Stamp() const override { return StampFor(Form, imgPath_); }
    void FlushDataThenWriteDirectory(const std::vector<ArchiveEntry>& entries, std::size_t first,
                                     WriterLock& lock) override;
    void WriteRecordInPlace(const std::vector<ArchiveEntry>& entries, std::int32_t index) override;
    void ReplaceDirectory(const std::vector<ArchiveEntry>& entries, WriterLock& lock) override;
    std::unique_ptr<ArchiveRewrite> BeginRewrite(WriterLock& lock, std::size_t count) override;

private:
    // A create stopped between putting its data file and its directory in place.
    bool CreateWasInterrupted(const Ownership& ownership) const;

    std::string imgPath_;
    std::string dirPath_;
    FileIdentity loadedDir_;  // the directory file as last read or written here
};

// Why the archive cannot be changed safely; empty when it can. Its two files must lie in one folder,
// where the work files of a change go and where one folder flush makes its renames durable.
std::string RefusalToChange(const std::string& imgPath, const std::string& dirPath);

// The steps of the two-file protocol, for its rewrite and recovery (and the tests that interrupt
// them one by one).
namespace two_file {
// Add, delete: writes `entries` as the new directory beside the old one, flushes it, locks it and
// renames it into place, then flushes the folder. The directory is thus always whole and old or
// whole and new, whatever order the disk writes its data and its names in.
void PublishDirectory(const WorkFiles& work, const std::string& dirPath, const std::vector<ArchiveEntry>& entries,
                      WriterLock& lock);
// Rebuild, once the new data file is written and flushed (`data` as it was written): writes the new
// directory, then the manifest that names the form and archive and both new files by length and
// checksum, all flushed; nothing is committed yet.
void PrepareRebuildCommit(const WorkFiles& work, ArchiveStamp stamp, const std::string& dirPath,
                          const std::vector<ArchiveEntry>& entries, const WrittenData& data, WriterLock& lock);
// Renames the manifest into place, the one step that commits the rebuild.
void CommitRebuild(const WorkFiles& work);
}  // namespace two_file

}  // namespace dunvik
