#pragma once
#include "archive_format.h"

namespace dunvik {

// The archive as two files side by side: the data file (`gta3.img`), a plain run of 2048-byte
// sectors, and the directory file (`gta3.dir`), a flat array of 32-byte records with no header.
class TwoFileFormat final : public ArchiveFormat {
public:
    // The archive whose data file is `imgPath`, with the directory file that belongs to it, found or
    // not; both are the files their links name, where links are given.
    explicit TwoFileFormat(const std::string& imgPath);

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_, dirPath_}; }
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

private:
    std::string imgPath_;
    std::string dirPath_;
    FileIdentity loadedDir_;  // the directory file as last read or written here
};

}  // namespace dunvik
