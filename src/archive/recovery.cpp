#include "recovery.h"

#include "checksum.h"
#include "platform/io_error.h"
#include "text.h"
#include "ver2_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace dunvik {
namespace {

// Adds the file's next `length` bytes to the checksum; false when it holds fewer.
bool AddFileBytes(Checksum& sum, File& file, std::int64_t length)
{
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::int64_t done = 0; done < length;) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, std::int64_t(buffer.size())));
        if (file.ReadSome(buffer.data(), want) != want)
            return false;
        sum.Add(buffer.data(), want);
        done += static_cast<std::int64_t>(want);
    }
    return true;
}

// The checksum of a file's first `length` bytes; none when it holds fewer.
std::optional<std::uint64_t> ChecksumOf(File& file, std::int64_t length)
{
    file.Seek(0);
    Checksum sum;
    if (!AddFileBytes(sum, file, length))
        return std::nullopt;
    return sum.Value();
}

// The checksum of a file this command has just written whole.
std::uint64_t ChecksumOfWritten(File& file)
{
    std::optional<std::uint64_t> checksum = ChecksumOf(file, file.Size());
    if (!checksum)
        throw IoError(IoError::ReadPastEnd);  // cut short by someone else meanwhile
    return *checksum;
}

// The rebuild's manifest: the new pair by length and checksum, then the checksum of these fields.
struct Manifest {
    std::array<char, 8> magic;
    std::int64_t imgLength;
    std::uint64_t imgChecksum;
    std::int64_t dirLength;
    std::uint64_t dirChecksum;
    std::uint64_t checksum;
};
constexpr std::array<char, 8> ManifestMagic = {'D', 'V', 'K', 'B', 'U', 'I', 'L', 'D'};

// Undo record: this header, then the saved bytes. The checksum covers the header (with the
// checksum field zero) and the saved bytes.
struct UndoHeader {
    std::array<char, 8> magic;
    std::int64_t position;
    std::int64_t length;
    std::int64_t imgSize;    // the data file's size before the change, which may have grown it
    TDirEntry entry;         // the record of the entry replaced; zero for a header or directory
    std::int64_t newLength;  // a header or directory: the bytes written over the saved ones, kept after them
    std::uint64_t checksum;
};
static_assert(sizeof(UndoHeader) == 80, "no padding inside the undo record's header");
constexpr std::array<char, 8> UndoMagic = {'D', 'V', 'K', 'U', 'N', 'D', 'O', '3'};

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

// Our own file under one of our names: a regular file (not a link, which would send our writes or
// renames elsewhere) of the archive's owner or of this user, not planted by someone else in a
// shared folder.
class Ownership {
public:
    explicit Ownership(const std::string& imgPath)
        : archiveOwner_(FileExists(imgPath) ? OwnerOf(imgPath) : CurrentUser())
    {
    }
    bool Ours(const std::string& path) const
    {
        NameStatus status = StatusOfName(path);
        return status.exists && status.regularFile && (status.owner == archiveOwner_ || status.owner == CurrentUser());
    }

private:
    std::uint32_t archiveOwner_;
};

// The file holds `length` bytes with this checksum.
bool Holds(const std::string& path, std::int64_t length, std::uint64_t checksum)
{
    if (!FileExists(path))
        return false;
    File file = File::OpenRead(path);
    return file.Size() == length && ChecksumOf(file, length) == checksum;
}

std::optional<Manifest> ReadManifest(const std::string& path)
{
    File file = File::OpenRead(path);
    Manifest manifest{};
    if (file.Size() != static_cast<std::int64_t>(sizeof manifest))
        return std::nullopt;
    file.ReadExact(&manifest, sizeof manifest);
    Checksum sum;
    sum.Add(&manifest, offsetof(Manifest, checksum));
    if (manifest.magic != ManifestMagic || manifest.checksum != sum.Value())
        return std::nullopt;
    return manifest;
}

// Both new files of a committed rebuild are whole, each under its new name or already in place.
bool RebuildIsWhole(const WorkFiles& work, const Ownership& ownership, const std::string& imgPath,
                    const std::string& dirPath)
{
    std::optional<Manifest> manifest = ReadManifest(work.manifest);
    if (!manifest)
        return false;
    auto ready = [&](const std::string& newPath, const std::string& inPlace, std::int64_t length,
                     std::uint64_t checksum) {
        return ownership.Ours(newPath) ? Holds(newPath, length, checksum) : Holds(inPlace, length, checksum);
    };
    return ready(work.newImg, imgPath, manifest->imgLength, manifest->imgChecksum) &&
           ready(work.newDir, dirPath, manifest->dirLength, manifest->dirChecksum);
}

// A header or directory changed in place holds, at each byte, the byte saved or the byte written
// (a write cut short, or partly lost by a power cut, leaves some of each); anything else was put
// there since, by another hand, and the record is not for this file any more.
bool HoldsOldOrNewBytes(File& record, const std::string& imgPath, const UndoHeader& header)
{
    std::string saved(static_cast<std::size_t>(header.length), '\0');
    std::string written(static_cast<std::size_t>(header.newLength), '\0');
    record.Seek(sizeof header);
    record.ReadExact(saved.data(), saved.size());
    record.ReadExact(written.data(), written.size());
    File img = File::OpenRead(imgPath);
    std::string now(written.size(), '\0');
    img.Seek(header.position);
    now.resize(img.ReadSome(now.data(), now.size()));
    for (std::size_t i = 0; i < now.size(); ++i) {
        char old = i < saved.size() ? saved[i] : '\0';  // past the old end: the zeros of a grown file
        if (now[i] != written[i] && now[i] != old)
            return false;
    }
    return true;
}

// The undo record is whole, and made for the archive as it is now: its entry is still in the
// directory, at the place it saved, and putting the data file back to its old size cuts off no
// other entry's data.
std::optional<UndoHeader> FittingUndoRecord(const WorkFiles& work, const std::string& imgPath,
                                            const std::string& dirPath)
{
    File record = File::OpenRead(work.undo);
    UndoHeader header{};
    if (record.Size() < static_cast<std::int64_t>(sizeof header))
        return std::nullopt;
    record.ReadExact(&header, sizeof header);
    if (header.magic != UndoMagic || header.position < 0 || header.length < 0 || header.imgSize < 0 ||
        header.position >= DataFileLimit || header.imgSize >= DataFileLimit ||
        (header.length > 0 && header.length > header.imgSize - header.position) || header.newLength < 0 ||
        header.newLength >= DataFileLimit ||
        record.Size() != static_cast<std::int64_t>(sizeof header) + header.length + header.newLength)
        return std::nullopt;
    UndoHeader unsummed = header;
    unsummed.checksum = 0;
    Checksum sum;
    sum.Add(&unsummed, sizeof unsummed);
    if (!AddFileBytes(sum, record, header.length + header.newLength) || sum.Value() != header.checksum)
        return std::nullopt;
    if (!FileExists(imgPath) || (!dirPath.empty() && !FileExists(dirPath)))
        return std::nullopt;
    // A change only ever writes and grows the data file.
    std::int64_t imgSize = File::OpenRead(imgPath).Size();
    if (imgSize < header.imgSize)
        return std::nullopt;
    if (header.newLength > 0)
        return HoldsOldOrNewBytes(record, imgPath, header) ? std::optional(header) : std::nullopt;
    // A one-file archive holds its directory in its data file.
    std::vector<TDirEntry> records = dirPath.empty() ? OneFileEntries(imgPath) : ReadRecords(dirPath);
    auto same = [&](const TDirEntry& entry) { return std::memcmp(&entry, &header.entry, sizeof entry) == 0; };
    if (std::none_of(records.begin(), records.end(), same) ||
        header.position != std::int64_t{header.entry.Offset} * SectorSize)
        return std::nullopt;
    std::int64_t keptEnd = (header.imgSize + SectorSize - 1) / SectorSize * SectorSize;
    for (const TDirEntry& entry : records) {
        std::int64_t start = std::int64_t{entry.Offset} * SectorSize;
        std::int64_t end = start + std::int64_t{entry.Size} * SectorSize;
        if (!same(entry) && entry.Size > 0 && start < imgSize && end > keptEnd && imgSize > header.imgSize)
            return std::nullopt;
    }
    return header;
}

}  // namespace

const char* const ArchiveInUseText = "L'archive est utilisée par un autre programme.";
const char* const DataFileInUseText = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...";

void ThrowArchiveInUse() { throw IoError(EWOULDBLOCK, ArchiveInUseText); }

File OpenArchiveFile(const std::string& path)
{
    try {
        return File::OpenRead(path);
    } catch (const IoError& error) {
        if (error.code() == EWOULDBLOCK)
            ThrowArchiveInUse();
        throw;
    }
}

ArchivePaths ResolveArchivePaths(const std::string& imgPath)
{
    ArchivePaths paths{imgPath, FindFileIgnoringAsciiCase(DirPathFor(imgPath))};
    if (IsSymbolicLink(paths.img) || IsSymbolicLink(paths.dir))
        for (std::string* path : {&paths.img, &paths.dir})
            if (FileExists(*path))
                *path = ResolveLinks(*path);
    return paths;
}

std::string RefusalToChange(const std::string& imgPath, const std::string& dirPath)
{
    if (FolderOf(imgPath) == FolderOf(dirPath))
        return {};
    return "Le fichier IMG et le fichier DIR de l'archive sont dans deux dossiers différents (par des liens) : "
           "l'archive ne peut pas être modifiée sans risque. Rien n'a été changé.\n\n[" +
           imgPath + "]\n[" + dirPath + "]";
}

WorkFiles::WorkFiles(const std::string& imgPath) : folder(FolderOf(imgPath))
{
    std::string stem = folder + "." + FileNameOf(imgPath) + ".dunvik-";
    newImg = stem + "new-img";
    newDir = stem + "new-dir";
    newManifest = stem + "new-manifest";
    manifest = stem + "manifest";
    undo = stem + "undo";
    newUndo = stem + "new-undo";
}

std::vector<std::string> FindInterruptedWork(const std::string& imgPath, const std::string&)
{
    WorkFiles work(imgPath);
    std::vector<std::string> found;
    for (const std::string* path : work.All())
        if (StatusOfName(*path).exists)
            found.push_back(*path);
    return found;
}

RecoveryPlan PlanRecovery(const std::string& imgPath, const std::string& dirPath)
{
    WorkFiles work(imgPath);
    Ownership ownership(imgPath);
    RecoveryPlan plan;
    for (const std::string* path : work.All())
        if (StatusOfName(*path).exists && !ownership.Ours(*path))
            plan.unusable.push_back(*path);
    auto sortOut = [&](const std::string& path, bool usable, bool& use) {
        if (!ownership.Ours(path))
            return;
        if (usable)
            use = true;
        else
            plan.unusable.push_back(path);
    };
    for (const std::string* path : {&work.newUndo, &work.newManifest})  // the data file was not touched yet
        if (ownership.Ours(*path))
            plan.removable.push_back(*path);
    if (ownership.Ours(work.undo))
        sortOut(work.undo, FittingUndoRecord(work, imgPath, dirPath).has_value(), plan.playBackUndo);
    if (ownership.Ours(work.manifest)) {
        sortOut(work.manifest, RebuildIsWhole(work, ownership, imgPath, dirPath), plan.finishRebuild);
        // Not whole: which of the new files belongs where cannot be told, so all of them stay.
        if (!plan.finishRebuild)
            for (const std::string* path : {&work.newImg, &work.newDir})
                if (ownership.Ours(*path))
                    plan.unusable.push_back(*path);
    } else {
        // An uncommitted rebuild, add or delete: the old pair is whole and in place.
        for (const std::string* path : {&work.newImg, &work.newDir})
            if (ownership.Ours(*path))
                plan.removable.push_back(*path);
    }
    return plan;
}

std::vector<std::string> UnusableLeftovers(const std::string& imgPath, const std::string& dirPath)
{
    if (FindInterruptedWork(imgPath, dirPath).empty())
        return {};
    return PlanRecovery(imgPath, dirPath).unusable;
}

std::string UnusableLeftoverText(const std::string& path)
{
    return "Le fichier " + path +
           " porte le nom d'un fichier de travail de Dunvik, mais ne peut pas servir à terminer ou annuler une "
           "commande interrompue : l'archive reste telle qu'elle est, et ne peut pas être modifiée tant que ce "
           "fichier est là. Il peut être supprimé.";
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
            ThrowArchiveInUse();
    RecoveryPlan plan = PlanRecovery(imgPath, dirPath);
    WorkFiles work(imgPath);
    bool repaired = false;
    if (plan.playBackUndo)
        repaired |= PlayBackUndoRecord(work, imgPath, dirPath);
    if (plan.finishRebuild) {
        // Locked before they are renamed into place, as the rebuild itself does.
        for (const std::string* path : {&work.newImg, &work.newDir})
            if (FileExists(*path) && !lock.Lock(*path))
                ThrowArchiveInUse();
        FinishRebuild(work, imgPath, dirPath);
        repaired = true;
    }
    for (const std::string& path : plan.removable)
        repaired |= RemoveName(path);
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

File CreateNewDataFile(const WorkFiles& work, const std::string& imgPath, WriterLock& lock)
{
    File img = File::CreateNew(work.newImg);
    lock.Lock(img);
    CopyModeAndOwner(imgPath, img);
    return img;
}

void PrepareRebuildCommit(const WorkFiles& work, const std::string& dirPath, const std::vector<TDirEntry>& entries,
                          WriterLock& lock)
{
    Manifest manifest{ManifestMagic, 0, 0, 0, 0, 0};
    {
        File img = File::OpenRead(work.newImg);
        manifest.imgLength = img.Size();
        manifest.imgChecksum = ChecksumOfWritten(img);
    }
    File dir = File::CreateNew(work.newDir);
    lock.Lock(dir);
    CopyModeAndOwner(dirPath, dir);
    dir.Write(entries.data(), entries.size() * sizeof(TDirEntry));
    dir.Flush();
    manifest.dirLength = dir.Size();
    manifest.dirChecksum = ChecksumOfWritten(dir);
    dir.Close();
    Checksum sum;
    sum.Add(&manifest, offsetof(Manifest, checksum));
    manifest.checksum = sum.Value();
    File record = File::CreateNew(work.newManifest);
    record.Write(&manifest, sizeof manifest);
    record.Flush();
    record.Close();
    // The new files' names are durable before the manifest that commits them.
    FlushFolder(work.folder);
}

void CommitRebuild(const WorkFiles& work) { ReplaceFile(work.newManifest, work.manifest); }

void AbandonRebuild(const WorkFiles& work)
{
    for (const std::string* path : {&work.newImg, &work.newDir, &work.newManifest})
        RemoveAfterFailure(*path);
}

void FinishRebuild(const WorkFiles& work, const std::string& imgPath, const std::string& dirPath)
{
    // Each rename is flushed before the next: the data file never lands in place before the
    // manifest, nor the directory before its data file. The manifest goes last: while it is there,
    // the rebuild is unfinished.
    FlushFolder(work.folder);
    if (FileExists(work.newImg)) {
        ReplaceFile(work.newImg, imgPath);
        FlushFolder(work.folder);
    }
    if (FileExists(work.newDir)) {
        ReplaceFile(work.newDir, dirPath);
        FlushFolder(work.folder);
    }
    RemoveName(work.manifest);
    FlushFolder(work.folder);
}

void WriteUndoRecord(const WorkFiles& work, File& img, const TDirEntry& entry, std::int64_t position,
                     std::int64_t length, std::string_view written)
{
    std::int64_t imgSize = img.Size();
    UndoHeader header{UndoMagic, position, std::clamp<std::int64_t>(imgSize - position, 0, length),
                      imgSize,   entry,    static_cast<std::int64_t>(written.size()),
                      0};
    Checksum sum;
    sum.Add(&header, sizeof header);
    File record = File::CreateNew(work.newUndo);
    try {
        record.Write(&header, sizeof header);
        img.Seek(position);
        std::vector<char> buffer(std::size_t{1} << 20);
        for (std::int64_t done = 0; done < header.length;) {
            auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(header.length - done, std::int64_t(buffer.size())));
            img.ReadExact(buffer.data(), want);
            sum.Add(buffer.data(), want);
            record.Write(buffer.data(), want);
            done += static_cast<std::int64_t>(want);
        }
        sum.Add(written.data(), written.size());
        record.Write(written.data(), written.size());
        header.checksum = sum.Value();
        record.Seek(0);
        record.Write(&header, sizeof header);
        record.Flush();
        record.Close();
        // Under its final name only once whole and flushed.
        ReplaceFile(work.newUndo, work.undo);
    } catch (...) {
        RemoveAfterFailure(work.newUndo);  // a failed replace, unlike an interrupted one, leaves nothing
        throw;
    }
    FlushFolder(work.folder);
}

bool PlayBackUndoRecord(const WorkFiles& work, const std::string& imgPath, const std::string& dirPath)
{
    std::optional<UndoHeader> header = FittingUndoRecord(work, imgPath, dirPath);
    if (!header)
        return false;
    File record = File::OpenRead(work.undo);
    File img = File::OpenReadWrite(imgPath);
    record.Seek(sizeof(UndoHeader));
    img.Seek(header->position);
    CopyBytes(record, img, header->length);
    if (img.Size() > header->imgSize)
        img.Truncate(header->imgSize);
    img.Flush();
    img.Close();
    record.Close();
    RemoveUndoRecord(work);
    return true;
}

void RemoveUndoRecord(const WorkFiles& work)
{
    RemoveName(work.undo);
    FlushFolder(work.folder);
}

}  // namespace dunvik
