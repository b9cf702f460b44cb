#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dunvik {

// What tells one version of a file from another: the file itself, its size and when it last changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Both name one existing file, whatever its version (two names of one file, a link and its target).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// A plain file handle. Every open takes a shared, non-blocking flock for the handle's lifetime, so
// a file that another program holds with an exclusive lock cannot be opened. Every call is checked
// at once and a failure throws IoError. Byte positions are signed 32-bit values, as in the archive
// format: a seek outside [0, 2^31) is refused. Only regular files open, and an open never blocks:
// a FIFO, device, socket or folder is refused with "access denied".
class File {
public:
    static File OpenRead(const std::string& path);
    static File OpenReadWrite(const std::string& path);
    // Creates the file, or empties an existing one, and opens it for reading and writing.
    static File Create(const std::string& path);
    // Creates a file that must not exist yet (nor a link under its name), readable and writable by
    // its owner only: for the program's own work files, which nothing else may have put in place.
    static File CreateNew(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::int64_t Size() const;
    std::int64_t Position() const;
    void Seek(std::int64_t position);
    // Reads exactly `count` bytes; fewer is "read past the end".
    void ReadExact(void* buffer, std::size_t count);
    // Reads up to `count` bytes, fewer only at the end of the file; returns how many came.
    std::size_t ReadSome(void* buffer, std::size_t count);
    // The same from `position` (within the signed 32-bit range), in one call where it can, leaving the
    // file's position as it was.
    std::size_t ReadSomeAt(std::int64_t position, void* buffer, std::size_t count);
    // Writes exactly `count` bytes; fewer is "disk full".
    void Write(const void* buffer, std::size_t count);
    void Truncate(std::int64_t length);
    // Flushes the file's data and size to the disk (fsync).
    void Flush();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    friend class AtomicFileWriter;
    friend class OutputFile;
    explicit File(int fd) : fd_(fd) {}
    static File Open(const std::string& path, int flags, bool createIfMissing);
    int fd_ = -1;
};

// Copies up to `count` bytes from the current position of `from` to the current position of `to`,
// stopping early only at the end of `from`. Returns the number of bytes copied.
std::int64_t CopyBytes(File& from, File& to, std::int64_t count);

// A regular file exists at `path` (a folder does not count).
bool FileExists(const std::string& path);
// A folder exists at `path`, or a link to one.
bool IsFolder(const std::string& path);
// The path itself when a regular file is there; otherwise the one regular file in the same folder
// whose name equals the path's last component with ASCII case ignored; otherwise the path as given.
std::string FindFileIgnoringAsciiCase(const std::string& path);
// Size of whatever the path names, -1 when nothing is there.
std::int64_t QueryFileSize(const std::string& path);
// The file's permission bits grant no write at all (whoever asks, root included).
bool IsReadOnly(const std::string& path);
// Another process holds an exclusive lock on the file the path names (not a WriterLock of this one).
bool IsHeldByAnotherProgram(const std::string& path);
// The file exists, is not read-only and no other program holds it with an exclusive lock.
bool IsFileFree(const std::string& path);
// Deletes a free file; false when it is missing, read-only or held by another program.
bool DeleteFile(const std::string& path);
// Renames without ever replacing another file; false when the source is missing or held by another
// program, or the target exists. A read-only file can be renamed and keeps its mode.
bool RenameFile(const std::string& from, const std::string& to);
// Puts `from` in the place of `to`, replacing it: only for the program's own files.
void ReplaceFile(const std::string& from, const std::string& to);

// Flushes a folder's entries (names created, renamed or removed) to the disk.
void FlushFolder(const std::string& folder);
// Flushes every file and folder of the file system that holds `folder` (syncfs): one flush for many
// new files, where a flush of each would cost a commit of the file system's journal apiece.
void FlushFileSystem(const std::string& folder);
// Removes a name (a link itself, not what it names); false when nothing was there.
bool RemoveName(const std::string& path);

// What a name is, without following a link under it.
struct NameStatus {
    bool exists = false;
    bool regularFile = false;
    std::uint32_t owner = 0;
};
NameStatus StatusOfName(const std::string& path);
// The owner of the file the path names (following links); the user this process runs as.
std::uint32_t OwnerOf(const std::string& path);
std::uint32_t CurrentUser();
// The path is a symbolic link.
bool IsSymbolicLink(const std::string& path);
// The absolute path of what `path` names, every link followed.
std::string ResolveLinks(const std::string& path);

// The identity of what the path names now; size -1 when nothing is there.
FileIdentity IdentityOf(const std::string& path);
FileIdentity IdentityOf(const File& file);

// Gives a file the mode that the umask leaves to a new file (0644 under umask 022, as touch gives).
void GiveNewFileMode(const File& file);
// Gives a new file the mode and owner of the file it is to replace (the owner only where the system
// lets this process give a file away, as root).
void CopyModeAndOwner(const std::string& from, const File& to);

// The exclusive lock of a command that changes files: flock(LOCK_EX | LOCK_NB) held until the object
// goes, so that another process (or any program that honours flock) cannot open them meanwhile and a
// second writer is refused at once. This process's own File opens of the locked files still work.
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock();
    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&&) = delete;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Locks the file the path names; false when another lock (of any process) is held on it. A path
    // that names nothing throws, as an open would.
    bool Lock(const std::string& path);
    // Locks a file this process created, before it is renamed into place.
    void Lock(const File& file);

private:
    void Hold(int fd);
    std::vector<int> fds_;
};

// Folder part of a path, up to and including its last "/" (empty when there is none).
std::string FolderOf(const std::string& path);
// The text after the last "/".
std::string FileNameOf(const std::string& path);

// An output file of the user's (an extracted entry, an exported texture), written beside without a
// name where the file system allows it (O_TMPFILE), else under a hidden name of ours
// (".NAME.dunvik-out-XXXXXX", locked while it is written), and put in its place by `Commit` only once
// whole: a failure or an interruption leaves a file of that name as it was. A file
// it replaces is flushed first, so that not even a power cut can leave it emptied; a new name needs
// no flush, as nothing of the user's is lost while it is missing.
class OutputFile {
public:
    // Refuses, before anything is written, a link in the path's last component, a name that is not a
    // regular file, a read-only file (with "access denied") and any of the `forbidden` files; a file
    // another program holds is refused as an open of it would be.
    OutputFile(std::string path, const std::vector<FileIdentity>& forbidden);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    File& Data() { return file_; }
    void Commit();

private:
    std::string NewHiddenName(int fd);

    std::string path_;
    std::string temporary_;
    bool replaces_ = false;
    File file_;
};
// Removes the work files that an output killed while it was written left in `folder`: ours, under our
// hidden names, that no live writer holds.
void RemoveDeadOutputWorkFiles(const std::string& folder);

// Writes a file under a temporary name in the target's folder and, on Commit, flushes it and renames
// it over the target, then flushes the folder: the target is always either whole and old or whole
// and new. The new file takes the mode and owner of the one it replaces. Dropped without Commit, the
// temporary file is removed. `temporary` names it when the caller has a name of its own for it.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string target, std::string temporary = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(const void* buffer, std::size_t count) { file_.Write(buffer, count); }
    const File& file() const { return file_; }
    void Commit();

private:
    std::string target_;
    std::string temporary_;
    File file_;
};

}  // namespace dunvik
