#include "two_file_format.h"

#include "archive_error.h"
#include "platform/io_error.h"
#include "recovery.h"

#include <cstring>

namespace dunvik {
namespace {

constexpr auto RecordSize = static_cast<std::int64_t>(sizeof(TDirEntry));

const char* const DirInUse = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// The new data file and directory of a rebuild, beside the old pair. Renaming the new directory to
// its committed name is the one step that commits: before it, the old pair is whole and in place and
// the next open removes the new files; after it, the next open puts the new pair in place if this
// command could not.
class TwoFileRewrite final : public ArchiveRewrite {
public:
    TwoFileRewrite(const std::string& imgPath, const std::string& dirPath, WriterLock& lock)
        : imgPath_(imgPath),
          dirPath_(dirPath),
          work_(imgPath),
          lock_(lock),
          data_(CreateNewDataFile(work_, imgPath, lock))
    {
    }

    ~TwoFileRewrite() override
    {
        if (!committed_)
            AbandonRebuild(work_);
    }

    File& Data() override { return data_; }
    std::int32_t FirstSector() const override { return 0; }

    void Prepare(const std::vector<TDirEntry>& entries) override
    {
        data_.Flush();
        data_.Close();
        PrepareRebuildCommit(work_, dirPath_, entries, lock_);
    }

    void Commit() override
    {
        CommitRebuild(work_);
        committed_ = true;
    }

    void Finish() override { FinishRebuild(work_, imgPath_, dirPath_); }

private:
    std::string imgPath_;
    std::string dirPath_;
    WorkFiles work_;
    WriterLock& lock_;
    File data_;
    bool committed_ = false;
};

}  // namespace

TwoFileFormat::TwoFileFormat(const std::string& imgPath)
{
    ArchivePaths paths = ResolveArchivePaths(imgPath);
    imgPath_ = std::move(paths.img);
    dirPath_ = std::move(paths.dir);
}

std::vector<std::string> TwoFileFormat::InterruptedWork() const { return FindInterruptedWork(imgPath_, dirPath_); }

std::vector<std::string> TwoFileFormat::UnusableLeftovers() const
{
    return dunvik::UnusableLeftovers(imgPath_, dirPath_);
}

bool TwoFileFormat::Recover() { return RecoverInterruptedWork(imgPath_, dirPath_); }

std::vector<TDirEntry> TwoFileFormat::ReadDirectory()
{
    if (!FileExists(dirPath_))
        Refuse("Impossibler de trouver le fichier DIR!\n\n[" + dirPath_ + "]");
    FileIdentity img = IdentityOf(imgPath_);
    if (img.size >= 0 && !FileExists(imgPath_))
        Refuse("Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + imgPath_ + "]");
    if (SameFile(img, IdentityOf(dirPath_)))
        Refuse("Le fichier IMG et le fichier DIR sont le même fichier.\n\n[" + imgPath_ + "]");
    File dir = OpenArchiveFile(dirPath_);
    // A trailing partial record is no entry.
    std::int64_t records = dir.Size() / RecordSize;
    if (records > MaxEntryCount)
        Refuse("Fichier DIR trop grand : une archive compte au plus " + std::to_string(MaxEntryCount) +
               " entrées.\n\n[" + dirPath_ + "]");
    std::vector<TDirEntry> entries(static_cast<std::size_t>(records));
    dir.ReadExact(entries.data(), entries.size() * sizeof(TDirEntry));
    loadedDir_ = IdentityOf(dir);
    dir.Close();
    return entries;
}

// The same directory file, size and time as when it was read, and the same records (a change within
// one tick of the file system's clock keeps the time).
bool TwoFileFormat::DirectoryIsUnchanged(const std::vector<TDirEntry>& entries) const
{
    if (IdentityOf(dirPath_) != loadedDir_)
        return false;
    File dir = OpenArchiveFile(dirPath_);
    std::vector<TDirEntry> onDisk(entries.size());
    dir.ReadExact(onDisk.data(), onDisk.size() * sizeof(TDirEntry));
    return onDisk.empty() || std::memcmp(onDisk.data(), entries.data(), onDisk.size() * sizeof(TDirEntry)) == 0;
}

void TwoFileFormat::Lock(WriterLock& lock, ChangedParts parts)
{
    if (std::string refusal = RefusalToChange(imgPath_, dirPath_); !refusal.empty())
        Refuse(refusal);
    // A read-only directory would refuse the last write of a change of the whole archive: refused
    // now, with the error that write gives.
    if (parts.data && parts.directory && IsReadOnly(dirPath_))
        throw IoError(IoError::AccessDenied);
    // A file that another program holds: the command's own text, or the in-use text of an open.
    auto refuse = [&](const char* inUse) {
        if (!parts.ownInUseText)
            ThrowArchiveInUse();
        throw ArchiveError(ArchiveError::Kind::InUse, inUse);
    };
    if (parts.data) {
        if (parts.ownInUseText && !FileExists(imgPath_))
            refuse(DataFileInUseText);
        if (parts.ownInUseText && IsReadOnly(imgPath_))
            throw IoError(IoError::AccessDenied);  // as every command that writes the data file
        if (!lock.Lock(imgPath_))
            refuse(DataFileInUseText);
    }
    if (parts.directory) {
        if (parts.ownInUseText && !IsFileFree(dirPath_))
            refuse(DirInUse);
        if (!lock.Lock(dirPath_))
            refuse(DirInUse);
    }
}

// The data are flushed before the records that name them are published, in a whole new directory.
void TwoFileFormat::AppendRecords(const std::vector<TDirEntry>& entries, std::size_t first, WriterLock& lock)
{
    if (first >= entries.size())
        return;
    File::OpenRead(imgPath_).Flush();
    PublishDirectory(WorkFiles(imgPath_), dirPath_, entries, lock);
    loadedDir_ = IdentityOf(dirPath_);
}

void TwoFileFormat::WriteRecord(const std::vector<TDirEntry>& entries, std::int32_t index)
{
    File dir = File::OpenReadWrite(dirPath_);
    dir.Seek(std::int64_t{index} * RecordSize);
    dir.Write(&entries[static_cast<std::size_t>(index)], sizeof(TDirEntry));
    dir.Flush();
    loadedDir_ = IdentityOf(dir);
    dir.Close();
}

void TwoFileFormat::WriteDirectory(const std::vector<TDirEntry>& entries, WriterLock& lock)
{
    PublishDirectory(WorkFiles(imgPath_), dirPath_, entries, lock);
    loadedDir_ = IdentityOf(dirPath_);
}

void TwoFileFormat::KeepOldData(File& img, const TDirEntry& entry, std::int64_t position, std::int64_t length)
{
    WriteUndoRecord(WorkFiles(imgPath_), img, entry, position, length);
}

void TwoFileFormat::PutOldDataBack() { PlayBackUndoRecord(WorkFiles(imgPath_), imgPath_, dirPath_); }

void TwoFileFormat::DropOldData() { RemoveUndoRecord(WorkFiles(imgPath_)); }

std::unique_ptr<ArchiveRewrite> TwoFileFormat::BeginRewrite(WriterLock& lock, std::size_t)
{
    return std::make_unique<TwoFileRewrite>(imgPath_, dirPath_, lock);
}

std::vector<Finding> TwoFileFormat::LayoutFindings() const
{
    std::vector<Finding> findings;
    if (std::int64_t extra = QueryFileSize(dirPath_) % RecordSize)
        findings.push_back({"partial-record", "Le fichier DIR se termine par un enregistrement incomplet de " +
                                                  std::to_string(extra) + " octets."});
    return findings;
}

}  // namespace dunvik
