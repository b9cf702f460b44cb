// The two-file protocol's invariants, which every step below keeps (the cheap ones asserted):
//  1. The .dir on disk is always a whole directory, old or new: it is only ever replaced by a
//     rename of a complete file that was flushed first (add, delete), or has one 32-byte record
//     written in place by one write, then flushed (rename).
//  2. No record names data that are not durable: the data file is flushed before the .dir that
//     names new data is published (add), and a rebuild's new data file is flushed and summed
//     before its manifest exists.
//  3. A rebuild commits in exactly one step, the rename of its whole, flushed manifest; before it
//     the old pair is untouched and the new files are removable, after it the next open finishes
//     it. The manifest names both new files by length and checksum, and goes last.
//  4. Bytes of the data file are overwritten in place (replace) only while an undo record of them
//     is whole, flushed and named under its final name (undo_journal).
//  5. Recovery acts only on work files of this form and archive (their stamp), whole by their
//     checksum, owned by the archive's owner or the user; it leaves any other named.
#include "two_file_format.h"

#include "archive_error.h"
#include "format_table.h"
#include "platform/io_error.h"
#include "undo_journal.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace dunvik {
namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// The rebuild's manifest: the form and archive it was made for, the new pair by length and
// checksum, then the checksum of these fields.
struct Manifest {
    std::array<char, 8> magic;
    ArchiveStamp stamp;
    std::int64_t imgLength;
    std::uint64_t imgChecksum;
    std::int64_t dirLength;
    std::uint64_t dirChecksum;
    std::uint64_t checksum;
};
static_assert(sizeof(Manifest) == 64, "no padding inside the manifest");
constexpr std::array<char, 8> ManifestMagic = {'D', 'V', 'K', 'P', 'A', 'I', 'R', '4'};
// The mark of the manifests of an earlier version, summed by the former checksum: one that a rebuild
// of that version committed is still finished.
constexpr std::array<char, 8> FormerManifestMagic = {'D', 'V', 'K', 'P', 'A', 'I', 'R', '3'};

// A manifest as read, and the sum its checksums are in.
struct ReadManifestFields {
    Manifest fields;
    ChecksumKind kind;
};

// The checksum of a file this command has just written whole.
std::uint64_t ChecksumOfWritten(File& file)
{
    std::optional<std::uint64_t> checksum = ChecksumOf(file, file.Size());
    if (!checksum)
        throw IoError(IoError::ReadPastEnd);  // cut short by someone else meanwhile
    return *checksum;
}

// Records go out through a small buffer: a large directory is never in memory twice.
void WriteRecords(File& file, const std::vector<ArchiveEntry>& entries)
{
    std::vector<TDirEntry> chunk;
    chunk.reserve(2048);
    for (std::size_t first = 0; first < entries.size(); first += chunk.size()) {
        chunk.clear();
        for (std::size_t i = first; i < entries.size() && chunk.size() < chunk.capacity(); ++i)
            chunk.push_back(ToRecord(entries[i]));
        file.Write(chunk.data(), chunk.size() * sizeof(TDirEntry));
    }
}

std::vector<TDirEntry> ReadRecords(const std::string& dirPath)
{
    File dir = File::OpenRead(dirPath);
    std::vector<TDirEntry> records(
        static_cast<std::size_t>(std::min(dir.Size() / TwoFileFormat::RecordSize, MaxEntryCount)));
    dir.ReadExact(records.data(), records.size() * sizeof(TDirEntry));
    return records;
}

// The manifest, when it is whole and made for this archive (the data file `imgPath`) of this form.
std::optional<ReadManifestFields> ReadManifest(const std::string& path, std::uint32_t form, const std::string& imgPath)
{
    File file = File::OpenRead(path);
    Manifest manifest{};
    if (file.Size() != static_cast<std::int64_t>(sizeof manifest))
        return std::nullopt;
    file.ReadExact(&manifest, sizeof manifest);
    if (manifest.magic != ManifestMagic && manifest.magic != FormerManifestMagic)
        return std::nullopt;
    ChecksumKind kind = manifest.magic == ManifestMagic ? ChecksumKind::Xxh3 : ChecksumKind::Former;
    Checksum sum(kind);
    sum.Add(&manifest, offsetof(Manifest, checksum));
    if (manifest.checksum != sum.Value() || manifest.stamp != StampFor(form, imgPath, kind))
        return std::nullopt;
    return ReadManifestFields{manifest, kind};
}

// Both new files of a committed rebuild are whole, each under its new name or already in place.
bool RebuildIsWhole(const WorkFiles& work, const Ownership& ownership, std::uint32_t form, const std::string& imgPath,
                    const std::string& dirPath)
{
    std::optional<ReadManifestFields> manifest = ReadManifest(work.manifest, form, imgPath);
    if (!manifest)
        return false;
    auto ready = [&](const std::string& newPath, const std::string& inPlace, std::int64_t length,
                     std::uint64_t checksum) {
        return Holds(ownership.Ours(newPath) ? newPath : inPlace, length, checksum, manifest->kind);
    };
    return ready(work.newImg, imgPath, manifest->fields.imgLength, manifest->fields.imgChecksum) &&
           ready(work.newDir, dirPath, manifest->fields.dirLength, manifest->fields.dirChecksum);
}

// Rebuild, failed before its commit point: removes its new files (what cannot be removed is left
// for the next open, the failure to report being the one that stopped the rebuild).
void AbandonRebuild(const WorkFiles& work)
{
    for (const std::string* path : {&work.newImg, &work.newDir, &work.newManifest})
        RemoveAfterFailure(*path);
}

// Rebuild, past its commit point: puts the new data file, then the new directory, in place, each
// rename flushed before the next step, and removes the manifest.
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

// The new data file and directory of a rebuild, beside the old pair. Renaming the manifest to its
// committed name is the one step that commits: before it, the old pair is whole and in place and
// the next open removes the new files; after it, the next open puts the new pair in place if this
// command could not.
class TwoFileRewrite final : public ArchiveRewrite {
public:
    TwoFileRewrite(const std::string& imgPath, const std::string& dirPath, ArchiveStamp stamp, WriterLock& lock)
        : imgPath_(imgPath),
          dirPath_(dirPath),
          stamp_(stamp),
          work_(imgPath),
          lock_(lock),
          data_(CreateWorkFile(work_.newImg, imgPath, lock))
    {
    }

    ~TwoFileRewrite() override
    {
        if (!committed_)
            AbandonRebuild(work_);
    }

    File& Data() override { return data_; }
    std::int32_t FirstSector() const override { return 0; }

    void Prepare(const std::vector<ArchiveEntry>& entries, const WrittenData& data) override
    {
        data_.Flush();
        RequireWrittenSize(data_, data.length);
        data_.Close();
        two_file::PrepareRebuildCommit(work_, stamp_, dirPath_, entries, data, lock_);
    }

    void Commit() override
    {
        two_file::CommitRebuild(work_);
        committed_ = true;
    }

    void Finish() override { FinishRebuild(work_, imgPath_, dirPath_); }

private:
    std::string imgPath_;
    std::string dirPath_;
    ArchiveStamp stamp_;
    WorkFiles work_;
    WriterLock& lock_;
    File data_;
    bool committed_ = false;
};

// The files a create has written so far, removed when it fails before its last step.
class CreatedFiles {
public:
    CreatedFiles() = default;
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    ~CreatedFiles()
    {
        for (const std::string& path : paths_)
            RemoveAfterFailure(path);
    }

    void Add(const std::string& path) { paths_.push_back(path); }
    void Moved(const std::string& from, const std::string& to) { std::replace(paths_.begin(), paths_.end(), from, to); }
    void Keep() { paths_.clear(); }

private:
    std::vector<std::string> paths_;
};

}  // namespace

namespace two_file {

void PublishDirectory(const WorkFiles& work, const std::string& dirPath, const std::vector<ArchiveEntry>& entries,
                      WriterLock& lock)
{
    if (IsReadOnly(dirPath))
        throw IoError(IoError::AccessDenied);  // as a write into it would be
    File file = File::CreateNew(work.newDir);
    try {
        lock.Lock(file);
        CopyModeAndOwner(dirPath, file);
        WriteRecords(file, entries);
        file.Flush();
        file.Close();
        ReplaceFile(work.newDir, dirPath);
    } catch (...) {
        RemoveAfterFailure(work.newDir);
        throw;
    }
    FlushFolder(work.folder);
}

void PrepareRebuildCommit(const WorkFiles& work, ArchiveStamp stamp, const std::string& dirPath,
                          const std::vector<ArchiveEntry>& entries, const WrittenData& data, WriterLock& lock)
{
    Manifest manifest{ManifestMagic, stamp, data.length, data.checksum, 0, 0, 0};
    File dir = CreateWorkFile(work.newDir, dirPath, lock);
    WriteRecords(dir, entries);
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

}  // namespace two_file

std::string RefusalToChange(const std::string& imgPath, const std::string& dirPath)
{
    if (FolderOf(imgPath) == FolderOf(dirPath))
        return {};
    return "Le fichier IMG et le fichier DIR de l'archive sont dans deux dossiers différents (par des liens) : "
           "l'archive ne peut pas être modifiée sans risque. Rien n'a été changé.\n\n[" +
           imgPath + "]\n[" + dirPath + "]";
}

TwoFileFormat::TwoFileFormat(const std::string& imgPath) : TwoFileFormat(ResolveArchivePaths(imgPath)) {}

TwoFileFormat::TwoFileFormat(ArchivePaths paths) : imgPath_(std::move(paths.img)), dirPath_(std::move(paths.dir)) {}

bool TwoFileFormat::CreateWasInterrupted(const Ownership& ownership) const
{
    WorkFiles work(imgPath_);
    return !StatusOfName(dirPath_).exists && FileExists(imgPath_) && QueryFileSize(imgPath_) == 0 &&
           ownership.Ours(work.newDir) && QueryFileSize(work.newDir) == 0 && !StatusOfName(work.manifest).exists;
}

RecoveryPlan TwoFileFormat::PlanRecovery() const
{
    WorkFiles work(imgPath_);
    Ownership ownership(imgPath_);
    RecoveryPlan plan = PlanLeavingOthersFiles(work, ownership);
    for (const std::string* path : {&work.newUndo, &work.newManifest})  // the data file was not touched yet
        if (ownership.Ours(*path))
            plan.removable.push_back(*path);
    std::optional<UndoRecord> undo;
    if (ownership.Ours(work.undo)) {
        UndoJudgement judged = JudgeUndoRecord(work.undo, Form, imgPath_, OffsetField::Signed, [&] {
            return FileExists(dirPath_) ? ReadRecords(dirPath_) : std::vector<TDirEntry>();
        });
        if (judged.verdict == UndoVerdict::PlayBack)
            undo = judged.fields;
        else
            (judged.verdict == UndoVerdict::Done ? plan.removable : plan.unusable).push_back(work.undo);
    }
    bool finishRebuild = false;
    bool finishCreate = false;
    if (ownership.Ours(work.manifest)) {
        finishRebuild = RebuildIsWhole(work, ownership, Form, imgPath_, dirPath_);
        // Not whole, or not this archive's: which of the new files belongs where cannot be told, so
        // all of them stay.
        if (!finishRebuild) {
            plan.unusable.push_back(work.manifest);
            for (const std::string* path : {&work.newImg, &work.newDir})
                if (ownership.Ours(*path))
                    plan.unusable.push_back(*path);
        }
    } else {
        // The empty directory of an interrupted create is put in place; otherwise an uncommitted
        // rebuild, add, delete or create left the old pair whole and in place.
        finishCreate = CreateWasInterrupted(ownership);
        for (const std::string* path : {&work.newImg, &work.newDir})
            if (ownership.Ours(*path) && !(finishCreate && path == &work.newDir))
                plan.removable.push_back(*path);
    }
    // A killed add's data past what the directory names are cut back.
    std::optional<std::int64_t> added;
    if (ownership.Ours(work.dataLength)) {
        added = RecordedDataLength(work.dataLength, Form, imgPath_);
        plan.removable.push_back(work.dataLength);
    }
    if (undo || finishRebuild || finishCreate || added)
        plan.repair = [this, work, undo, finishRebuild, finishCreate, added] {
            if (undo)
                PlayBackUndoRecord(work, imgPath_, *undo);
            if (finishRebuild)
                FinishRebuild(work, imgPath_, dirPath_);
            if (finishCreate && !RenameFile(work.newDir, dirPath_))
                ThrowErrno(errno);
            if (added && FileExists(imgPath_) && FileExists(dirPath_))
                CutUnnamedData(imgPath_, *added, FromRecords(ReadRecords(dirPath_), OffsetField::Signed));
        };
    return plan;
}

void TwoFileFormat::Create(const std::string& imgPath)
{
    TwoFileFormat format(imgPath);
    // What an interrupted create of this archive left is finished (it is the archive asked for) or
    // removed; nothing else is touched.
    if (format.CreateWasInterrupted(Ownership(imgPath))) {
        format.Recover();
        return;
    }
    format.MakeWayForCreate();
    WorkFiles work(imgPath);
    // Both files are durable under their work names before either is put in place, and the data file
    // is in place before the directory: until the directory is there, no archive is, and whatever the
    // interruption left, the next open or create finishes it or removes it. A step that fails takes
    // back what the steps before it wrote.
    WriterLock lock;
    CreatedFiles created;
    WriteWorkFile(work.newImg, {}, lock);
    created.Add(work.newImg);
    WriteWorkFile(work.newDir, {}, lock);
    created.Add(work.newDir);
    FlushFolder(work.folder);
    MoveIntoPlace(work.newImg, imgPath);
    created.Moved(work.newImg, imgPath);
    MoveIntoPlace(work.newDir, format.dirPath_);
    created.Keep();
}

const FormatRow& TwoFileFormat::Row() const { return TwoFileRow(); }

int TwoFileFormat::Bid(const ArchivePaths& paths)
{
    if (!FileExists(paths.dir))
        return 0;
    return QueryFileSize(paths.dir) % RecordSize == 0 ? WholeRecordsBid : DirectoryFileBid;
}

std::vector<ArchiveEntry> TwoFileFormat::ReadDirectory()
{
    if (!FileExists(dirPath_))
        Refuse("Impossibler de trouver le fichier DIR!\n\n[" + dirPath_ + "]");
    // The directory file named for the archive: the data file is what the user must name.
    if (imgPath_ == dirPath_)
        Refuse("Le fichier " + imgPath_ + " est le fichier DIR d'une archive : nommez son fichier IMG.");
    FileIdentity img = IdentityOf(imgPath_);
    if (img.size < 0)
        Refuse(MissingDataFileText(imgPath_));
    if (!FileExists(imgPath_))
        Refuse("Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + imgPath_ + "]");
    if (SameFile(img, IdentityOf(dirPath_)))
        Refuse("Le fichier IMG et le fichier DIR sont le même fichier.\n\n[" + imgPath_ + "]");
    File dir = OpenArchiveFile(dirPath_);
    // A trailing partial record is no entry.
    std::int64_t records = dir.Size() / RecordSize;
    if (records > MaxEntryCount)
        Refuse("Fichier DIR trop grand : une archive compte au plus " + std::to_string(MaxEntryCount) +
               " entrées.\n\n[" + dirPath_ + "]");
    // Read through a small buffer: the records are never all in memory beside the entries.
    std::vector<ArchiveEntry> entries(static_cast<std::size_t>(records));
    std::vector<TDirEntry> chunk(2048);
    for (std::size_t first = 0; first < entries.size(); first += chunk.size()) {
        std::size_t count = std::min(chunk.size(), entries.size() - first);
        dir.ReadExact(chunk.data(), count * sizeof(TDirEntry));
        for (std::size_t i = 0; i < count; ++i)
            SetFromRecord(entries[first + i], chunk[i], OffsetField::Signed);
    }
    loadedDir_ = IdentityOf(dir);
    dir.Close();
    return entries;
}

// The same directory file, size and time as when it was read, and the same records (a change within
// one tick of the file system's clock keeps the time).
bool TwoFileFormat::DirectoryIsUnchanged(const std::vector<ArchiveEntry>& entries) const
{
    if (IdentityOf(dirPath_) != loadedDir_)
        return false;
    File dir = OpenArchiveFile(dirPath_);
    std::vector<TDirEntry> chunk(2048);
    for (std::size_t first = 0; first < entries.size(); first += chunk.size()) {
        std::size_t count = std::min(chunk.size(), entries.size() - first);
        dir.ReadExact(chunk.data(), count * sizeof(TDirEntry));
        for (std::size_t i = 0; i < count; ++i) {
            TDirEntry held = ToRecord(entries[first + i]);
            if (std::memcmp(&held, &chunk[i], sizeof held) != 0)
                return false;
        }
    }
    return true;
}

void TwoFileFormat::RequireChangeable() const
{
    if (std::string refusal = RefusalToChange(imgPath_, dirPath_); !refusal.empty())
        Refuse(refusal);
}

// The data are flushed before the records that name them are published, in a whole new directory.
void TwoFileFormat::FlushDataThenWriteDirectory(const std::vector<ArchiveEntry>& entries, std::size_t first,
                                                WriterLock& lock)
{
    if (first >= entries.size())
        return;
    File::OpenRead(imgPath_).Flush();  // invariant 2
    two_file::PublishDirectory(WorkFiles(imgPath_), dirPath_, entries, lock);
    loadedDir_ = IdentityOf(dirPath_);
}

void TwoFileFormat::WriteRecordInPlace(const std::vector<ArchiveEntry>& entries, std::int32_t index)
{
    assert(index >= 0 && static_cast<std::size_t>(index) < entries.size());
    File dir = File::OpenReadWrite(dirPath_);
    dir.Seek(std::int64_t{index} * RecordSize);
    TDirEntry record = ToRecord(entries[static_cast<std::size_t>(index)]);
    dir.Write(&record, sizeof record);
    dir.Flush();
    loadedDir_ = IdentityOf(dir);
    dir.Close();
}

void TwoFileFormat::ReplaceDirectory(const std::vector<ArchiveEntry>& entries, WriterLock& lock)
{
    two_file::PublishDirectory(WorkFiles(imgPath_), dirPath_, entries, lock);
    loadedDir_ = IdentityOf(dirPath_);
}

std::unique_ptr<ArchiveRewrite> TwoFileFormat::BeginRewrite(WriterLock& lock, std::size_t)
{
    return std::make_unique<TwoFileRewrite>(imgPath_, dirPath_, Stamp(), lock);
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
