#include "file.h"

#include "ascii.h"
#include "interruption.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dunvik {
namespace {

// Seek accepts 0 to 2147483647; 2147483648 is the first position refused.
constexpr std::int64_t PositionLimit = std::int64_t{1} << 31;

// Follows symbolic links, so a link counts as what it points to. On failure errno is left set for
// callers that throw it.
bool StatPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

// Read-only means that no write bit is set for owner, group or others: 0444 & 0222 is 0, while
// 0644 & 0222 leaves 0200. The caller's own rights play no part.
bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// The files that a WriterLock of this process holds, by device and inode: this process's own opens
// of them must not be refused by its own exclusive lock.
std::vector<std::pair<dev_t, ino_t>>& FilesLockedHere()
{
    static std::vector<std::pair<dev_t, ino_t>> files;
    return files;
}

// flock ties a lock to the open file description, so a second open in this process conflicts with
// the first just as another program's would. This lookup tells the two cases apart after a refused
// flock. A failed fstat counts as not locked here.
bool LockedHere(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && std::find(FilesLockedHere().begin(), FilesLockedHere().end(),
                                                std::pair(info.st_dev, info.st_ino)) != FilesLockedHere().end();
}

// The path still names the open file: a lock taken on a file that a writer has meanwhile replaced
// by a rename would protect nothing.
bool PathNamesFile(const std::string& path, int fd)
{
    struct stat byPath {
    }, byHandle{};
    return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byHandle) == 0 && byPath.st_dev == byHandle.st_dev &&
           byPath.st_ino == byHandle.st_ino;
}

void CloseQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

FileIdentity IdentityFromStat(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_size,
            info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Compares by device and inode through SameFile, so another name or hard link of a forbidden file
// is caught too.
bool IsForbidden(const struct stat& info, const std::vector<FileIdentity>& forbidden)
{
    FileIdentity identity = IdentityFromStat(info);
    return std::any_of(forbidden.begin(), forbidden.end(),
                       [&](const FileIdentity& other) { return SameFile(identity, other); });
}

}  // namespace

// Common path of the opens that take a shared lock. The checks on the path come first, so a device
// or pipe is refused before it is opened, and the type is checked again on the descriptor because
// the path may have changed in between. The lock lasts as long as the returned handle's open file
// description.
File File::Open(const std::string& path, int flags, bool createIfMissing)
{
    struct stat info {};
    bool exists = StatPath(path, info);
    if (exists && !S_ISREG(info.st_mode))
        throw IoError(IoError::AccessDenied);
    // Checked by mode because root's open would succeed on a file without write bits.
    if ((flags & O_ACCMODE) != O_RDONLY && exists && IsReadOnlyMode(info.st_mode))
        throw IoError(IoError::AccessDenied);
    int openFlags = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (createIfMissing ? O_CREAT : 0);
    int fd = ::open(path.c_str(), openFlags, 0666);
    if (fd < 0)
        ThrowErrno(errno == ELOOP && (flags & O_NOFOLLOW) ? EACCES : errno);
    // Owns the descriptor from here on, so each throw below closes it and drops the lock.
    File file(fd);
    if (::fstat(fd, &info) != 0)
        ThrowErrno(errno);
    if (!S_ISREG(info.st_mode))
        throw IoError(IoError::AccessDenied);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && !LockedHere(fd))
        ThrowErrno(errno);  // held by another program: EWOULDBLOCK, shown with its number
    if (!PathNamesFile(path, fd))
        ThrowErrno(EWOULDBLOCK);  // replaced by a writer meanwhile: refused as if held
    return file;
}

File File::OpenRead(const std::string& path) { return Open(path, O_RDONLY, false); }

File File::OpenReadWrite(const std::string& path) { return Open(path, O_RDWR, false); }

File File::Create(const std::string& path)
{
    // Truncate only once the lock is held, so a file held by another program keeps its data; and
    // only a file that has data, since emptying a file makes the file system flush it on close.
    File file = Open(path, O_RDWR, true);
    if (file.Size() > 0)
        file.Truncate(0);
    return file;
}

// O_EXCL makes the open fail if the name exists at all, even as a dangling link, so nothing is
// overwritten. The file starts private to its owner (0600), and no lock is taken.
File File::CreateNew(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        ThrowErrno(errno);
    return File(fd);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test, assigning a handle to itself would close the descriptor it goes on to
    // keep.
    if (this != &other) {
        CloseQuietly(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() { CloseQuietly(fd_); }

std::int64_t File::Size() const
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        ThrowErrno(errno);
    return info.st_size;
}

std::int64_t File::Position() const
{
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(errno);
    return position;
}

void File::Seek(std::int64_t position)
{
    if (position < 0 || position >= PositionLimit)
        throw IoError(IoError::SeekOutOfRange);
    if (::lseek(fd_, position, SEEK_SET) < 0)
        ThrowErrno(errno);
}

namespace {

// Reads until `count` bytes came or the file ended: `readAt(destination, wanted, done)` is one
// system call for the bytes from `done` on. Interrupted calls are made again.
template <class ReadCall>
std::size_t ReadUntilEnd(char* bytes, std::size_t count, ReadCall readAt)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = readAt(bytes + done, count - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::size_t File::ReadSome(void* buffer, std::size_t count)
{
    return ReadUntilEnd(static_cast<char*>(buffer), count,
                        [this](char* to, std::size_t wanted, std::size_t) { return ::read(fd_, to, wanted); });
}

std::size_t File::ReadSomeAt(std::int64_t position, void* buffer, std::size_t count)
{
    if (position < 0 || position >= PositionLimit)
        throw IoError(IoError::SeekOutOfRange);
    return ReadUntilEnd(static_cast<char*>(buffer), count, [&](char* to, std::size_t wanted, std::size_t done) {
        return ::pread(fd_, to, wanted, static_cast<off_t>(position) + static_cast<off_t>(done));
    });
}

// At a premature end the bytes already read stay in the buffer and the position has moved past
// them.
void File::ReadExact(void* buffer, std::size_t count)
{
    if (ReadSome(buffer, count) != count)
        throw IoError(IoError::ReadPastEnd);
}

// Continues after partial writes: if 4096 bytes are asked and 1000 go out, the next call starts at
// byte 1000 with 3096 left. An error midway leaves the earlier part written.
void File::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd_, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (put == 0)
            throw IoError(IoError::DiskFull);
        done += static_cast<std::size_t>(put);
    }
}

void File::Truncate(std::int64_t length)
{
    if (::ftruncate(fd_, length) != 0)
        ThrowErrno(errno);
}

void File::Flush()
{
    if (::fsync(fd_) != 0)
        ThrowErrno(errno);
}

// Unlike the destructor, reports a failed close, which can be the first sign of a failed write on
// some file systems. The descriptor is given up beforehand, so it is not closed a second time even
// when this throws.
void File::Close()
{
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0)
        ThrowErrno(errno);
}

// Copies from the current position of `from` to that of `to` and advances both. Returns the bytes
// copied, fewer than `count` when the source ends early.
std::int64_t CopyBytes(File& from, File& to, std::int64_t count)
{
    std::int64_t done = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (done < count) {
        ThrowIfInterrupted();
        // Pieces of at most 1 MiB let an interruption take effect between them: 2.5 MiB goes as 1,
        // 1 and 0.5 MiB.
        std::int64_t want = std::min<std::int64_t>(count - done, std::int64_t{1} << 20);
        if (kernelCopy) {
            // The null offsets make the kernel use and move the files' own positions, so the copy
            // through memory can take over exactly where this one stopped.
            ssize_t got = ::copy_file_range(from.Descriptor(), nullptr, to.Descriptor(), nullptr,
                                            static_cast<std::size_t>(want), 0);
            if (got > 0) {
                done += got;
                continue;
            }
            if (got == 0)
                break;
            if (errno == EINTR)
                continue;
            // Not between these two files (another file system, a device): copy through memory.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                ThrowErrno(errno);
            kernelCopy = false;
        }
        buffer.resize(std::size_t{1} << 20);
        std::size_t got = from.ReadSome(buffer.data(), static_cast<std::size_t>(want));
        to.Write(buffer.data(), got);
        done += static_cast<std::int64_t>(got);
        if (got < static_cast<std::size_t>(want))
            break;
    }
    return done;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

// An exact match wins. Otherwise the folder is searched, and a name is taken only when it is the
// single regular file that matches; with none or several, `path` comes back unchanged and the
// caller's open decides.
std::string FindFileIgnoringAsciiCase(const std::string& path)
{
    if (FileExists(path))
        return path;
    std::string folder = FolderOf(path);
    std::string wanted = FileNameOf(path);
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return path;
    std::vector<std::string> found;
    while (const dirent* item = ::readdir(listing))
        if (EqualsIgnoringAsciiCase(item->d_name, wanted) && FileExists(folder + item->d_name))
            found.push_back(folder + item->d_name);
    ::closedir(listing);
    return found.size() == 1 ? found.front() : path;
}

// Gives -1 when the path cannot be examined and 0 for anything but a regular file, so 0 does not
// prove an empty file.
std::int64_t QueryFileSize(const std::string& path)
{
    struct stat info {};
    if (!StatPath(path, info))
        return -1;
    return S_ISREG(info.st_mode) ? info.st_size : 0;
}

bool IsReadOnly(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && IsReadOnlyMode(info.st_mode);
}

bool IsFileFree(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) && S_ISREG(info.st_mode) && !IsReadOnlyMode(info.st_mode) &&
           !IsHeldByAnotherProgram(path);
}

// Another process holds an exclusive lock when even a shared, non-blocking one cannot be had.
bool IsHeldByAnotherProgram(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && !LockedHere(fd);
    ::close(fd);
    return held;
}

bool DeleteFile(const std::string& path) { return IsFileFree(path) && ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to)
{
    if (!FileExists(from) || IsHeldByAnotherProgram(from))
        return false;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void ReplaceFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        ThrowErrno(errno);
}

// Keeps the trailing slash, so folder and name join without a separator: "a/b.img" gives "a/" and
// "b.img", while "b.img" gives an empty folder.
std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicFileWriter::AtomicFileWriter(std::string target, std::string temporary)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(-1)
{
    int fd;
    if (temporary_.empty()) {
        std::string pattern = FolderOf(target_) + "." + FileNameOf(target_) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            temporary_ = name.data();
    } else {
        fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    }
    if (fd < 0) {
        temporary_.clear();
        ThrowErrno(errno);
    }
    file_ = File(fd);
    try {
        if (FileExists(target_))
            CopyModeAndOwner(target_, file_);
        else
            GiveNewFileMode(file_);
    } catch (...) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw;
    }
}

void GiveNewFileMode(const File& file)
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.Descriptor(), 0666 & ~mask) != 0)
        ThrowErrno(errno);
}

void CopyModeAndOwner(const std::string& from, const File& to)
{
    struct stat info {
    }, own{};
    if (!StatPath(from, info) || ::fstat(to.Descriptor(), &own) != 0)
        ThrowErrno(errno);
    // Only root may give a file away: anyone else's new file stays theirs.
    if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) &&
        ::fchown(to.Descriptor(), info.st_uid, info.st_gid) != 0 && errno != EPERM)
        ThrowErrno(errno);
    // Comes after fchown, which can clear the set-user-ID and set-group-ID bits.
    if (::fchmod(to.Descriptor(), info.st_mode & 07777) != 0)
        ThrowErrno(errno);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

// The order matters: the data reaches the disk before the rename, so a crash cannot leave the
// target name on unfinished contents. A failure up to the rename leaves the old target in place
// and the temporary file to the destructor. If flushing the folder fails, this throws although the
// target has already been replaced.
void AtomicFileWriter::Commit()
{
    file_.Flush();
    file_.Close();
    ReplaceFile(temporary_, target_);
    temporary_.clear();
    FlushFolder(FolderOf(target_));
}

namespace {

constexpr std::string_view OutputWorkMark = ".dunvik-out-";

// One of our names for an output's work file: ".NAME.dunvik-out-" and six characters of mkstemp.
bool IsOutputWorkName(std::string_view name)
{
    std::size_t mark = name.rfind(OutputWorkMark);
    return name.size() > 1 && name.front() == '.' && mark != std::string_view::npos && mark > 1 &&
           name.size() == mark + OutputWorkMark.size() + 6;
}

}  // namespace

OutputFile::OutputFile(std::string path, const std::vector<FileIdentity>& forbidden) : path_(std::move(path)), file_(-1)
{
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || IsForbidden(info, forbidden) || IsReadOnlyMode(info.st_mode))
            throw IoError(IoError::AccessDenied);
        if (IsHeldByAnotherProgram(path_))
            ThrowErrno(EWOULDBLOCK);
        replaces_ = true;
    }
    // Where the file system can, the file has no name until it is whole: a kill leaves nothing, and a
    // new name costs one link, as a plain create. Elsewhere it is written under a hidden name. Either is
    // made with the mode the umask gives a new file, as the open of a new output always did.
    std::string folder = FolderOf(path_);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file_ = File(fd);
        ::flock(fd, LOCK_EX | LOCK_NB);  // held under the hidden name it may take before the rename
    } else {
        temporary_ = NewHiddenName(-1);
    }
    try {
        if (replaces_)
            CopyModeAndOwner(path_, file_);
    } catch (...) {
        ::unlink(temporary_.c_str());
        throw;
    }
}

OutputFile::~OutputFile()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

// A hidden name of ours beside the output: created for a new file (`fd` -1), opened and locked; or
// linked to the nameless file `fd`, which is locked already. Locked as soon as made: a cleaner that
// finds it unlocked meanwhile removes it, and another name is taken.
std::string OutputFile::NewHiddenName(int fd)
{
    static std::uint32_t next = static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    for (int tries = 0;; ++tries) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", next++ & 0xFFFFFFu);
        std::string name = FolderOf(path_) + "." + FileNameOf(path_) + std::string(OutputWorkMark) + suffix;
        if (fd >= 0) {
            std::string handle = "/proc/self/fd/" + std::to_string(fd);
            if (::linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return name;
            if (errno != EEXIST || tries == 8)
                ThrowErrno(errno);
            continue;
        }
        int made = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (made < 0 && (errno != EEXIST || tries == 8))
            ThrowErrno(errno);
        if (made < 0)
            continue;
        File file(made);
        if (::flock(made, LOCK_EX | LOCK_NB) == 0 && PathNamesFile(name, made)) {
            file_ = std::move(file);
            return name;
        }
        if (tries == 8)
            ThrowErrno(EWOULDBLOCK);
    }
}

void OutputFile::Commit()
{
    if (replaces_)
        file_.Flush();
    if (temporary_.empty()) {
        // A new name is linked at once; one made meanwhile by another program is replaced as an old one.
        std::string handle = "/proc/self/fd/" + std::to_string(file_.Descriptor());
        if (!replaces_ && ::linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file_.Close();
            return;
        }
        if (!replaces_ && errno != EEXIST)
            ThrowErrno(errno);
        temporary_ = NewHiddenName(file_.Descriptor());
    }
    ReplaceFile(temporary_, path_);
    temporary_.clear();
    file_.Close();
}

void RemoveDeadOutputWorkFiles(const std::string& folder)
{
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> found;
    while (const dirent* item = ::readdir(listing))
        if (IsOutputWorkName(item->d_name))
            found.push_back(folder + item->d_name);
    ::closedir(listing);
    for (const std::string& path : found) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // Removed under its writer's lock, which a live writer holds.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && PathNamesFile(path, fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

void FlushFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno(errno);
    // The error is saved because close may change errno.
    int failed = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;  // EINVAL: a folder that cannot be flushed
    ::close(fd);
    if (failed != 0)
        ThrowErrno(failed);
}

void FlushFileSystem(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno(errno);
    int failed = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (failed != 0)
        ThrowErrno(failed);
}

// False means that the name was already absent; other failures throw. Locks and write bits are not
// consulted, unlike in DeleteFile.
bool RemoveName(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    if (errno != ENOENT)
        ThrowErrno(errno);
    return false;
}

// Describes the name itself, so a symbolic link exists but is not a regular file. OwnerOf, by
// contrast, follows the link.
NameStatus StatusOfName(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    return {true, S_ISREG(info.st_mode), static_cast<std::uint32_t>(info.st_uid)};
}

std::uint32_t OwnerOf(const std::string& path)
{
    struct stat info {};
    if (!StatPath(path, info))
        ThrowErrno(errno);
    return static_cast<std::uint32_t>(info.st_uid);
}

std::uint32_t CurrentUser() { return static_cast<std::uint32_t>(::geteuid()); }

bool IsSymbolicLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Gives the absolute path with links resolved; throws when part of the path does not exist.
std::string ResolveLinks(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        ThrowErrno(errno);
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Size serves only as a sign of validity: a negative one matches nothing. Size and time
// differences are ignored, so a file that has grown is still the same file.
bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.size >= 0 && b.size >= 0 && a.device == b.device && a.inode == b.inode;
}

// A path that cannot be examined gives a default identity, where the overload for an open file
// throws.
FileIdentity IdentityOf(const std::string& path)
{
    struct stat info {};
    return StatPath(path, info) ? IdentityFromStat(info) : FileIdentity{};
}

FileIdentity IdentityOf(const File& file)
{
    struct stat info {};
    if (::fstat(file.Descriptor(), &info) != 0)
        ThrowErrno(errno);
    return IdentityFromStat(info);
}

WriterLock::WriterLock(WriterLock&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }

WriterLock::~WriterLock()
{
    for (int fd : fds_) {
        // The file is identified while its descriptor is still open. One entry goes per
        // descriptor, so a file held twice stays listed until the second is released.
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            auto& files = FilesLockedHere();
            auto found = std::find(files.begin(), files.end(), std::pair(info.st_dev, info.st_ino));
            if (found != files.end())
                files.erase(found);
        }
        ::close(fd);
    }
}

// Returns false when the file is in use, already locked by this process or replaced during the
// attempt; throws when it cannot be opened. Does not wait.
bool WriterLock::Lock(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        ThrowErrno(errno);
    if (LockedHere(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !PathNamesFile(path, fd)) {
        ::close(fd);
        return false;
    }
    Hold(fd);
    return true;
}

void WriterLock::Lock(const File& file)
{
    // A handle of its own on the same open file, so the lock outlives the caller's handle.
    int fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowErrno(errno);
    // The duplicate shares the open file description, so a shared lock taken by the caller's
    // handle is converted instead of conflicting with this one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        ThrowErrno(err);
    }
    Hold(fd);
}

// Takes ownership of an already locked descriptor and lists its file, so later opens in this
// process are let through.
void WriterLock::Hold(int fd)
{
    fds_.push_back(fd);
    struct stat info {};
    if (::fstat(fd, &info) == 0)
        FilesLockedHere().emplace_back(info.st_dev, info.st_ino);
}

}  // namespace dunvik
