#pragma once
#include "archive_format.h"
#include "archive_paths.h"
#include "dir_entry.h"
#include "undo_journal.h"

#include <optional>

#include <string_view>

namespace dunvik {

// The archive as one file (`gta3.img`) that starts with "VER2", a 32-bit entry count and the
// directory: records of a 32-bit sector offset, a 16-bit streaming size, a 16-bit size in the
// archive (written 0) and a 24-byte name. Data lie in whole sectors after the directory.
//
// Its protocol: every change of the header and directory (add, rename, delete) is written in place
// through the undo journal, as is replace; a rebuild or import writes the whole new file beside the
// old one and commits it by one rename over it; create writes the file beside and renames it into
// place. Its work files are the undo record and the new file; any other work file beside it belongs to
// the other form's protocol and is never used.
class Ver2Format final : public ArchiveFormat, public ArchiveChanges {
public:
    static constexpr std::string_view Magic = "VER2";
    static constexpr std::int64_t HeaderSize = 8;
    static constexpr std::int64_t RecordSize = 32;
    // An entry's streaming size is 16 bits.
    static constexpr std::int64_t MaxSectors = 65535;

    // Its number in the format table and in its work files' stamps.
    static constexpr std::uint32_t Form = 2;

    explicit Ver2Format(std::string imgPath);
    explicit Ver2Format(const ArchivePaths& paths) : Ver2Format(paths.img) {}

    // Makes an empty archive of this form (the header in the sector it takes), after removing what an
    // interrupted create of it left.
    static void Create(const std::string& imgPath);

    // Where the directory of `count` records ends, in bytes from the start of the file.
    static constexpr std::int64_t DirectoryEnd(std::int64_t count) { return HeaderSize + RecordSize * count; }
    // The header and directory of `entries` as they are written.
    static std::string Encode(const std::vector<TDirEntry>& entries);

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_}; }
    const std::string& DirectoryFile() const override { return imgPath_; }
    std::vector<ArchiveEntry> ReadDirectory() override;
    bool DirectoryIsUnchanged(const std::vector<ArchiveEntry>& entries) const override;
    std::vector<Finding> LayoutFindings() const override;
    const FormatRow& Row() const override;
    // The VER2 mark claims a data file that no directory file belongs to, below any such file's bid:
    // with one, the mark is not even read.
    static constexpr int MarkBid = 40;
    static int Bid(const ArchivePaths& paths);
    // The first sector after the header and a directory of `count` records.
    std::int32_t FirstDataSector(std::size_t count) const;
    std::int64_t FirstDataUnit(std::size_t count) const override { return FirstDataSector(count); }
    ArchiveChanges* Changes() override { return this; }
    RecoveryPlan PlanRecovery() const override;

    ArchiveStamp Stamp() const override { return StampFor(Form, imgPath_); }
    void FlushDataThenWriteDirectory(const std::vector<ArchiveEntry>& entries, std::size_t first,
                                     WriterLock& lock) override;
    void WriteRecordInPlace(const std::vector<ArchiveEntry>& entries, std::int32_t index) override;
    void ReplaceDirectory(const std::vector<ArchiveEntry>& entries, WriterLock& lock) override;
    void MakeRoomForDirectory(std::vector<ArchiveEntry>& entries) override;
    std::unique_ptr<ArchiveRewrite> BeginRewrite(WriterLock& lock, std::size_t count) override;

    // The header and directory as last read or written here, and the file that now holds them.
    void Remember(const std::string& headerAndDirectory);

private:
    // Writes `bytes` at `position` of the file and grows it to at least `minimumSize`, through an
    // undo record of what they overwrite: an interruption leaves the old bytes or the new ones.
    void WriteInPlace(std::int64_t position, const std::string& bytes, std::int64_t minimumSize);

    std::string imgPath_;
    void RememberRecords(std::size_t count, std::string_view records);
    // The header and as many records as were last read or written here, as the file holds them now.
    std::string HeldBytesOnDisk() const;

    std::size_t heldCount_ = 0;
    std::size_t heldRecords_ = 0;  // fingerprint of the records' bytes
    FileIdentity heldFile_;
};

// The file's first bytes are the VER2 header's mark.
bool StartsWithVer2Mark(const std::string& imgPath);

}  // namespace dunvik
