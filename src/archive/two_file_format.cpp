#include "two_file_format.h"

#include "archive_error.h"
#include "platform/io_error.h"
#include "recovery.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace dunvik {
namespace {

constexpr auto RecordSize = static_cast<std::int64_t>(sizeof(TDirEntry));

const char* const ImgInUse = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...";
const char* const DirInUse = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// The new data file and directory of a rebuild, beside the old pair. Renaming the new directory to
// its committed name is the one step that commits: before it, the old pair is whole and in place and
// the next open removes the new files; after it, the next open puts the new pair in place if this
// command could not.
class TwoFileRewrite final : public ArchiveRewrite {
public:
    TwoFileRewrite(const std::string& imgPath, const std::string& dirPath, WriterLock& lock)
        : imgPath_(imgPath), dirPath_(dirPath), work_(imgPath), lock_(lock), data_(File::Create(work_.newImg))
    {
        lock_.Lock(data_);
        CopyModeAndOwner(imgPath_, data_);
    }

    ~TwoFileRewrite() override
    {
        if (committed_)
            return;
        std::error_code ignored;
        std::filesystem::remove(work_.newImg, ignored);
        std::filesystem::remove(work_.newDir, ignored);
    }

    File& Data() override { return data_; }
    std::int32_t FirstSector() const override { return 0; }

    void Prepare(const std::vector<TDirEntry>& entries) override
    {
        data_.Flush();
        data_.Close();
        File dir = File::Create(work_.newDir);
        lock_.Lock(dir);
        CopyModeAndOwner(dirPath_, dir);
        dir.Write(entries.data(), entries.size() * sizeof(TDirEntry));
        dir.Flush();
        dir.Close();
        FlushFolder(work_.folder);
    }

    void Commit() override
    {
        dunvik::ReplaceFile(work_.newDir, work_.committedDir);
        committed_ = true;
    }

    void Finish() override
    {
        FlushFolder(work_.folder);
        FinishRebuild(work_, imgPath_, dirPath_);
    }

private:
    std::string imgPath_;
    std::string dirPath_;
    WorkFiles work_;
    WriterLock& lock_;
    File data_;
    bool committed_ = false;
};

}  // namespace

TwoFileFormat::TwoFileFormat(std::string imgPath, std::string dirPath)
    : imgPath_(std::move(imgPath)), dirPath_(std::move(dirPath))
{
}

std::vector<std::string> TwoFileFormat::InterruptedWork() const { return FindInterruptedWork(imgPath_, dirPath_); }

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
    File dir = File::OpenRead(dirPath_);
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
// one tick of the file system's clock keeps the time); and no leftovers, which a command that died
// after the archive was read would have left for the next open to finish or undo.
bool TwoFileFormat::DirectoryIsUnchanged(const std::vector<TDirEntry>& entries) const
{
    if (!InterruptedWork().empty() || IdentityOf(dirPath_) != loadedDir_)
        return false;
    File dir = File::OpenRead(dirPath_);
    std::vector<TDirEntry> onDisk(entries.size());
    dir.ReadExact(onDisk.data(), onDisk.size() * sizeof(TDirEntry));
    return onDisk.empty() || std::memcmp(onDisk.data(), entries.data(), onDisk.size() * sizeof(TDirEntry)) == 0;
}

void TwoFileFormat::Lock(WriterLock& lock, ChangedParts parts)
{
    // A file that another program holds: the command's own text, or the I/O error of an open.
    auto refuse = [&](const char* inUse) {
        if (!parts.ownInUseText)
            ThrowErrno(EWOULDBLOCK);
        throw ArchiveError(ArchiveError::Kind::InUse, inUse);
    };
    if (parts.data) {
        if (parts.ownInUseText && !FileExists(imgPath_))
            refuse(ImgInUse);
        if (parts.ownInUseText && IsReadOnly(imgPath_))
            throw IoError(IoError::AccessDenied);  // as every command that writes the data file
        if (!lock.Lock(imgPath_))
            refuse(ImgInUse);
    }
    if (parts.directory) {
        if (parts.ownInUseText && !IsFileFree(dirPath_))
            refuse(DirInUse);
        if (!lock.Lock(dirPath_))
            refuse(DirInUse);
    }
}

// The data are flushed before the records that name them are written; the records go in one write
// at the end of the directory, so an interrupted write leaves a run of whole records.
void TwoFileFormat::AppendRecords(const std::vector<TDirEntry>& entries, std::size_t first)
{
    if (first >= entries.size())
        return;
    File::OpenRead(imgPath_).Flush();
    File dir = File::OpenReadWrite(dirPath_);
    std::int64_t end = dir.Size() / RecordSize * RecordSize;
    std::size_t count = entries.size() - first;
    try {
        dir.Seek(end);
        dir.Write(entries.data() + first, count * sizeof(TDirEntry));
        dir.Truncate(end + static_cast<std::int64_t>(count) * RecordSize);
        dir.Flush();
    } catch (...) {
        dir.Truncate(end);  // none of them, so that writing them again adds each once
        throw;
    }
    loadedDir_ = IdentityOf(dir);
    dir.Close();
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

// Writes the directory beside the old one and renames it into place, locked before the rename so
// that no other process slips in before the command ends.
void TwoFileFormat::WriteDirectory(const std::vector<TDirEntry>& entries, WriterLock& lock)
{
    AtomicFileWriter dir(dirPath_, WorkFiles(imgPath_).newDir);
    lock.Lock(dir.file());
    dir.Write(entries.data(), entries.size() * sizeof(TDirEntry));
    dir.Commit();
    loadedDir_ = IdentityOf(dirPath_);
}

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
