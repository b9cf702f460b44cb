#include "recovery.h"

#include "dir_entry.h"
#include "platform/io_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace dunvik {
namespace {

// Undo record: this header, then the saved bytes.
struct UndoHeader {
    std::array<char, 8> magic;
    std::int64_t position;
    std::int64_t length;
    std::int64_t imgSize;  // the data file's size before the replace, which may have grown it
};
constexpr std::array<char, 8> UndoMagic = {'D', 'V', 'K', 'U', 'N', 'D', 'O', '1'};

constexpr auto RecordSize = static_cast<std::int64_t>(sizeof(TDirEntry));

// Removes a work file that this command created, after a failure: the failure to report is that one.
void RemoveAfterFailure(const std::string& path)
{
    try {
        RemoveName(path);
    } catch (...) {
        // The next open names or removes it.
    }
}

std::vector<TDirEntry> ReadRecords(const std::string& dirPath)
{
    File dir = File::OpenRead(dirPath);
    std::vector<TDirEntry> records(static_cast<std::size_t>(std::min(dir.Size() / RecordSize, MaxEntryCount)));
    dir.ReadExact(records.data(), records.size() * sizeof(TDirEntry));
    return records;
}

bool RemoveIfThere(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::remove(path, ignored);
}

}  // namespace

WorkFiles::WorkFiles(const std::string& imgPath) : folder(FolderOf(imgPath))
{
    std::string stem = folder + "." + FileNameOf(imgPath) + ".dunvik-";
    newImg = stem + "new-img";
    newDir = stem + "new-dir";
    committedDir = stem + "committed-dir";
    undo = stem + "undo";
    newUndo = stem + "new-undo";
}

std::vector<std::string> FindInterruptedWork(const std::string& imgPath, const std::string&)
{
    WorkFiles work(imgPath);
    std::vector<std::string> found;
    for (const std::string* path : work.All())
        if (FileExists(*path))
            found.push_back(*path);
    return found;
}

bool RecoverInterruptedWork(const std::string& imgPath, const std::string& dirPath)
{
    if (FindInterruptedWork(imgPath, dirPath).empty())
        return false;
    // A command at work holds the lock from before its first temporary until after its last: with
    // the lock had, what is there was left by a command that died.
    WriterLock lock;
    for (const std::string* path : {&imgPath, &dirPath})
        if (FileExists(*path) && !lock.Lock(*path))
            ThrowErrno(EWOULDBLOCK);
    WorkFiles work(imgPath);
    // The program makes its own files itself: a link under one of their names was put there by
    // something else, and moved into place it would send the archive's next writes elsewhere.
    bool repaired = false;
    std::error_code unknown;  // counts as not a link
    for (const std::string* path : work.All())
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(*path, unknown)))
            repaired |= RemoveIfThere(*path);
    repaired |= RemoveIfThere(work.newUndo);  // the data file was not touched yet
    if (FileExists(work.undo))
        repaired |= PlayBackUndoRecord(work, imgPath);
    // A rebuild commits only a whole directory: one with a partial record is not of ours.
    if (FileExists(work.committedDir) && QueryFileSize(work.committedDir) % std::int64_t{sizeof(TDirEntry)} == 0) {
        FinishRebuild(work, imgPath, dirPath);
        repaired = true;
    }
    repaired |= RemoveIfThere(work.newImg);  // an uncommitted rebuild: the old pair is whole and in place
    repaired |= RemoveIfThere(work.newDir);
    if (repaired)
        FlushFolder(work.folder);
    return repaired;
}

void PublishDirectory(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& entries,
                      WriterLock& lock)
{
    if (IsReadOnly(dirPath))
        throw IoError(IoError::AccessDenied);  // as a write into it would be
    File file = File::CreateNew(work.newDir);
    try {
        lock.Lock(file);
        CopyModeAndOwner(dirPath, file);
        file.Write(entries.data(), entries.size() * sizeof(TDirEntry));
        file.Flush();
        file.Close();
        ReplaceFile(work.newDir, dirPath);
    } catch (...) {
        RemoveAfterFailure(work.newDir);
        throw;
    }
    FlushFolder(work.folder);
}

void AppendRecords(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& records,
                   WriterLock& lock)
{
    if (records.empty())
        return;
    std::vector<TDirEntry> entries = ReadRecords(dirPath);
    entries.insert(entries.end(), records.begin(), records.end());
    PublishDirectory(work, dirPath, entries, lock);
}

void FinishRebuild(const WorkFiles& work, const std::string& imgPath, const std::string& dirPath)
{
    // The directory goes last: while it waits under its committed name, the rebuild is unfinished.
    if (FileExists(work.newImg))
        ReplaceFile(work.newImg, imgPath);
    ReplaceFile(work.committedDir, dirPath);
    FlushFolder(work.folder);
}

void WriteUndoRecord(const WorkFiles& work, File& img, std::int64_t position, std::int64_t length)
{
    std::int64_t imgSize = img.Size();
    UndoHeader header{UndoMagic, position, std::clamp<std::int64_t>(imgSize - position, 0, length), imgSize};
    try {
        File record = File::Create(work.newUndo);
        record.Write(&header, sizeof header);
        img.Seek(position);
        if (CopyBytes(img, record, header.length) != header.length)
            throw IoError(IoError::ReadPastEnd);
        record.Flush();
        record.Close();
    } catch (...) {
        RemoveIfThere(work.newUndo);  // a failed replace, unlike an interrupted one, leaves nothing
        throw;
    }
    // Under its final name only once whole and flushed.
    ReplaceFile(work.newUndo, work.undo);
    FlushFolder(work.folder);
}

bool PlayBackUndoRecord(const WorkFiles& work, const std::string& imgPath)
{
    File record = File::OpenRead(work.undo);
    UndoHeader header{};
    if (record.Size() < static_cast<std::int64_t>(sizeof header))
        return false;  // it is renamed into place only whole: not a record of ours
    record.ReadExact(&header, sizeof header);
    if (header.magic != UndoMagic || header.position < 0 || header.length < 0 || header.imgSize < 0 ||
        header.position >= DataFileLimit || header.imgSize >= DataFileLimit ||
        (header.length > 0 && header.length > header.imgSize - header.position) ||
        record.Size() != static_cast<std::int64_t>(sizeof header) + header.length)
        return false;  // not a record of ours: left alone
    File img = File::OpenReadWrite(imgPath);
    // A replace only ever writes and grows the data file, and its saved bytes lay inside the file as
    // it was: a record that says otherwise would write where no replace did.
    if (img.Size() < header.imgSize)
        return false;
    img.Seek(header.position);
    CopyBytes(record, img, header.length);
    if (img.Size() > header.imgSize)
        img.Truncate(header.imgSize);
    img.Flush();
    img.Close();
    record.Close();
    RemoveUndoRecord(work);
    return true;
}

void RemoveUndoRecord(const WorkFiles& work)
{
    // The folder is not flushed: only a power cut could bring the record back, and playing it back
    // would still give a whole entry.
    std::error_code error;
    std::filesystem::remove(work.undo, error);
    if (error)
        ThrowErrno(error.value());
}

}  // namespace dunvik
