#include "recovery.h"

#include "archive_format.h"

#include "archive_error.h"
#include "platform/cp1252.h"
#include "platform/io_error.h"
#include "shared_work.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace dunvik {

const char* const ArchiveInUseText = "L'archive est utilisée par un autre programme.";
const char* const DataFileInUseText = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...";
const char* const DirFileInUseText = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";

// Carries the same code as a refused lock, so a caller that tests for EWOULDBLOCK treats both
// alike.
void ThrowArchiveInUse() { throw IoError(EWOULDBLOCK, ArchiveInUseText); }

std::string MissingDataFileText(const std::string& imgPath)
{
    return "Le fichier IMG de l'archive est introuvable : seul son fichier DIR est là.\n\n[" + imgPath + "]";
}

namespace {

// A work file of this command's, new. One made meanwhile under the same name is another command's at
// work on the same archive (a command that died left it before this one looked).
File OpenNewWorkFile(const std::string& path)
{
    try {
        return File::CreateNew(path);
    } catch (const IoError& error) {
        if (error.code() == EEXIST)
            ThrowArchiveInUse();
        throw;
    }
}

}  // namespace

File OpenArchiveFile(const std::string& path)
{
    try {
        return File::OpenRead(path);
    } catch (const IoError& error) {
        // Only a held lock gets the in-use text; a missing file or a denied access keeps its own
        // error.
        if (error.code() == EWOULDBLOCK)
            ThrowArchiveInUse();
        throw;
    }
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
    dataLength = stem + "data-length";
    failed = stem + "failed";
}

std::vector<std::string> WorkFiles::Present() const
{
    std::vector<std::string> found;
    for (const std::string* path : All())
        if (StatusOfName(*path).exists)
            found.push_back(*path);
    return found;
}

ArchiveStamp StampFor(std::uint32_t form, const std::string& imgPath, ChecksumKind kind)
{
    std::string name = FileNameOf(imgPath);
    Checksum sum(kind);
    sum.Add(name.data(), name.size());
    return {form, 0, sum.Value()};
}

// With no data file there is no owner to read, so the current user stands in and only that user's
// files count as ours.
Ownership::Ownership(const std::string& imgPath) : archiveOwner_(FileExists(imgPath) ? OwnerOf(imgPath) : CurrentUser())
{
}

bool Ownership::Ours(const std::string& path) const
{
    NameStatus status = StatusOfName(path);
    return status.exists && status.regularFile && (status.owner == archiveOwner_ || status.owner == CurrentUser());
}

RecoveryPlan PlanLeavingOthersFiles(const WorkFiles& work, const Ownership& ownership)
{
    RecoveryPlan plan;
    for (const std::string* path : work.All())
        if (StatusOfName(*path).exists && !ownership.Ours(*path))
            plan.unusable.push_back(*path);
    return plan;
}

std::string UnusableLeftoverText(const std::string& path)
{
    return "Le fichier " + path +
           " porte le nom d'un fichier de travail de Dunvik, mais ne peut pas servir à terminer ou annuler une "
           "commande interrompue : l'archive reste telle qu'elle est, et ne peut pas être modifiée tant que ce "
           "fichier est là. Il peut être supprimé.";
}

std::string UnusableLeftoversText(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
        text += UnusableLeftoverText(path) + "\n\n";
    return text;
}

std::vector<std::string> ArchiveFormat::InterruptedWork() const { return WorkFiles(DataFile()).Present(); }

std::vector<std::string> ArchiveFormat::UnusableLeftovers() const
{
    // Without leftovers there is nothing to sort, so the format's planning is skipped.
    if (InterruptedWork().empty())
        return {};
    return PlanRecovery().unusable;
}

RecoveryPlan ArchiveFormat::PlanRecovery() const
{
    RecoveryPlan plan;
    plan.unusable = InterruptedWork();
    return plan;
}

bool ArchiveFormat::Recover()
{
    SettleSharedWork(DataFile());
    WorkFiles work(DataFile());
    if (work.Present().empty())
        return false;
    // Our own work files are locked too: a create holds the lock on its work files alone, before the
    // archive's files exist, and the lock goes with them when they are renamed into place.
    std::vector<std::string> files = OwnFiles();
    Ownership ownership(DataFile());
    for (const std::string& path : work.Present())
        if (ownership.Ours(path))
            files.push_back(path);
    WriterLock lock;
    LockForRecovery(lock, files);
    RecoveryPlan plan = PlanRecovery();
    if (ownership.Ours(work.failed))  // goes with the work it marks
        plan.removable.push_back(work.failed);
    bool repaired = false;
    if (plan.repair) {
        plan.repair();
        repaired = true;
    }
    for (const std::string& path : plan.removable)
        repaired |= RemoveName(path);
    if (repaired)
        FlushFolder(work.folder);
    return repaired;
}

void ArchiveFormat::MakeWayForCreate()
{
    if (!StatusOfName(DataFile()).exists)
        Recover();
    for (const std::string& file : OwnFiles())
        RequireAbsent(file);
    if (std::vector<std::string> unusable = UnusableLeftovers(); !unusable.empty())
        throw ArchiveError(ArchiveError::Kind::Refused, UnusableLeftoversText(unusable) + "Rien n'a été changé.");
}

void LockForRecovery(WriterLock& lock, const std::vector<std::string>& files)
{
    for (const std::string& path : files)
        if (FileExists(path) && !lock.Lock(path))
            ThrowArchiveInUse();
}

File CreateWorkFile(const std::string& path, const std::string& like, WriterLock& lock)
{
    File file = OpenNewWorkFile(path);
    lock.Lock(file);
    CopyModeAndOwner(like, file);
    return file;
}

void RequireAbsent(const std::string& path)
{
    if (StatusOfName(path).exists)
        throw ArchiveError(ArchiveError::Kind::Refused, "Le fichier existe déjà : " + PrintableUtf8(path));
}

void WriteWorkFile(const std::string& path, std::string_view bytes, WriterLock& lock)
{
    File file = OpenNewWorkFile(path);
    try {
        lock.Lock(file);
        GiveNewFileMode(file);  // a work file of our own is its owner's only
        file.Write(bytes.data(), bytes.size());
        file.Flush();
    } catch (...) {
        RemoveAfterFailure(path);
        throw;
    }
}

void MoveIntoPlace(const std::string& temporary, const std::string& target)
{
    if (!RenameFile(temporary, target)) {
        // Saved first, because the removal makes system calls that can overwrite errno.
        int failure = errno;
        RemoveAfterFailure(temporary);
        RequireAbsent(target);  // another program made it meanwhile
        ThrowErrno(failure);
    }
    FlushFolder(FolderOf(target));
}

void MarkFailurePastCommit(const WorkFiles& work)
{
    try {
        OpenNewWorkFile(work.failed).Flush();
        FlushFolder(work.folder);
    } catch (...) {
        // The repair is then told as after an interruption.
    }
}

// Swallows every exception, so a handler can call it and still rethrow the original error.
void RemoveAfterFailure(const std::string& path)
{
    try {
        RemoveName(path);
    } catch (...) {
        // The next open names or removes it.
    }
}

namespace {

// The data-length record as the file holds it, its checksum covering the fields before it.
struct DataLengthFields {
    std::array<char, 8> magic;
    ArchiveStamp stamp;
    std::int64_t length;
    std::uint64_t checksum;
};
static_assert(sizeof(DataLengthFields) == 40, "no padding inside the data-length record");
constexpr std::array<char, 8> DataLengthMagic = {'D', 'V', 'K', 'L', 'E', 'N', 'G', '1'};

std::uint64_t ChecksumOfFields(const DataLengthFields& fields)
{
    return Xxh3::Of(&fields, offsetof(DataLengthFields, checksum));
}

}  // namespace

DataLengthRecord::DataLengthRecord(const WorkFiles& work, ArchiveStamp stamp, std::int64_t length)
    : path_(work.dataLength)
{
    DataLengthFields fields{DataLengthMagic, stamp, length, 0};
    fields.checksum = ChecksumOfFields(fields);
    // Written under its own name: one cut short or emptied by a power cut was cut before the add
    // appended anything, and recovery only removes it.
    File record = OpenNewWorkFile(path_);
    try {
        record.Write(&fields, sizeof fields);
        record.Flush();
        record.Close();
    } catch (...) {
        RemoveAfterFailure(path_);
        throw;
    }
    // Durable before a byte is appended.
    FlushFolder(work.folder);
}

DataLengthRecord::~DataLengthRecord() { RemoveAfterFailure(path_); }

std::optional<std::int64_t> RecordedDataLength(const std::string& recordPath, std::uint32_t form,
                                               const std::string& imgPath)
{
    File file = File::OpenRead(recordPath);
    DataLengthFields fields{};
    if (file.Size() != static_cast<std::int64_t>(sizeof fields))
        return std::nullopt;
    file.ReadExact(&fields, sizeof fields);
    if (fields.magic != DataLengthMagic || fields.checksum != ChecksumOfFields(fields) ||
        fields.stamp != StampFor(form, imgPath) || fields.length < 0 || fields.length >= DataFileLimit)
        return std::nullopt;
    return fields.length;
}

void CutUnnamedData(const std::string& imgPath, std::int64_t length, const std::vector<ArchiveEntry>& entries)
{
    std::int64_t keep = length;
    for (const ArchiveEntry& entry : entries)
        if (entry.DataLength() > 0 && entry.start >= 0)
            keep = std::max(keep, entry.start + entry.DataLength());
    File img = File::OpenReadWrite(imgPath);
    if (img.Size() <= keep)
        return;
    img.Truncate(keep);
    img.Flush();
}

// Reads pieces of at most 1 MiB: 2.5 MiB takes reads of 1, 1 and 0.5 MiB. A length of zero adds
// nothing and succeeds. After a false result the sum may already hold earlier pieces and must not
// be used.
bool AddFileBytes(Checksum& sum, File& file, std::int64_t length)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, std::int64_t{1} << 20)));
    for (std::int64_t done = 0; done < length;) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, std::int64_t(buffer.size())));
        if (file.ReadSome(buffer.data(), want) != want)
            return false;
        sum.Add(buffer.data(), want);
        done += static_cast<std::int64_t>(want);
    }
    return true;
}

std::optional<std::uint64_t> ChecksumOf(File& file, std::int64_t length, ChecksumKind kind)
{
    file.Seek(0);
    Checksum sum(kind);
    if (!AddFileBytes(sum, file, length))
        return std::nullopt;
    return sum.Value();
}

bool Holds(const std::string& path, std::int64_t length, std::uint64_t checksum, ChecksumKind kind)
{
    if (!FileExists(path))
        return false;
    File file = File::OpenRead(path);
    return file.Size() == length && ChecksumOf(file, length, kind) == checksum;
}

}  // namespace dunvik
