#pragma once
#include "archive_format.h"

#include <string_view>

namespace dunvik {

// The archive as one file (`gta3.img`) that starts with "VER2", a 32-bit entry count and the
// directory: records of a 32-bit sector offset, a 16-bit streaming size, a 16-bit size in the
// archive (written 0) and a 24-byte name. Data lie in whole sectors after the directory.
class Ver2Format final : public ArchiveFormat {
public:
    static constexpr std::string_view Magic = "VER2";
    static constexpr std::int64_t HeaderSize = 8;
    static constexpr std::int64_t RecordSize = 32;
    // An entry's streaming size is 16 bits.
    static constexpr std::int64_t MaxSectors = 65535;

    explicit Ver2Format(std::string imgPath);

    // Where the directory of `count` records ends, in bytes from the start of the file.
    static constexpr std::int64_t DirectoryEnd(std::int64_t count) { return HeaderSize + RecordSize * count; }
    // The header and directory of `entries` as they are written.
    static std::string Encode(const std::vector<TDirEntry>& entries);

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_}; }
    std::vector<std::string> InterruptedWork() const override;
    std::vector<std::string> UnusableLeftovers() const override;
    bool Recover() override;
    std::vector<TDirEntry> ReadDirectory() override;
    bool DirectoryIsUnchanged(const std::vector<TDirEntry>& entries) const override;
    void Lock(WriterLock& lock, ChangedParts parts) override;
    void AppendRecords(const std::vector<TDirEntry>& entries, std::size_t first, WriterLock& lock) override;
    void WriteRecord(const std::vector<TDirEntry>& entries, std::int32_t index) override;
    void WriteDirectory(const std::vector<TDirEntry>& entries, WriterLock& lock) override;
    void KeepOldData(File& img, const TDirEntry& entry, std::int64_t position, std::int64_t length) override;
    void PutOldDataBack() override;
    void DropOldData() override;
    std::unique_ptr<ArchiveRewrite> BeginRewrite(WriterLock& lock, std::size_t count) override;
    std::vector<Finding> LayoutFindings() const override;
    std::int64_t MaxEntrySectors() const override { return MaxSectors; }
    OffsetField Offsets() const override { return OffsetField::Unsigned; }
    std::int32_t FirstDataSector(std::size_t count) const override;
    void MakeRoomForDirectory(std::vector<TDirEntry>& entries) override;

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

// The entries of the one-file archive at `imgPath` as its directory names them now; none when the
// file is no such archive any more.
std::vector<TDirEntry> OneFileEntries(const std::string& imgPath);

}  // namespace dunvik
