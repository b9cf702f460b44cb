// The one-file protocol's invariants, which every step below keeps (the cheap ones asserted):
//  1. The header and directory at the start of the file are only ever changed in place through an
//     undo record that holds their old bytes and the new ones, whole and flushed first; so an
//     interruption leaves them old or new, never a mix, and the next open tells which.
//  2. No record names data that are not durable: added data are flushed before the directory that
//     names them is written, and data moved out of a growing directory's way are copied to the end
//     and flushed before any record names their new place.
//  3. No entry's data lie in the header's or the directory's sectors once the directory is
//     written: the directory grows only over sectors whose data were moved (invariant 2).
//  4. A record's size is 0 to 65,535 sectors and its second size field is written 0: a record
//     the form cannot hold is refused before anything is written.
//  5. A rebuild writes a whole new file beside the old one, flushed, and commits by one rename;
//     before it the old file is untouched. An entry's data are overwritten in place (replace) only
//     through the undo journal, as in the two-file form.
#include "ver2_format.h"

#include "archive_error.h"
#include "archive_paths.h"
#include "format_table.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace dunvik {
namespace {

// One record as the file holds it.
struct DiskRecord {
    std::uint32_t offset;
    std::uint16_t streamingSize;
    std::uint16_t archiveSize;
    char name[NameSize];
};
static_assert(sizeof(DiskRecord) == Ver2Format::RecordSize, "a VER2 record is 32 bytes");

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

DiskRecord RecordAt(const std::string& headerAndDirectory, std::size_t index)
{
    DiskRecord record;
    std::memcpy(&record, headerAndDirectory.data() + Ver2Format::DirectoryEnd(static_cast<std::int64_t>(index)),
                sizeof record);
    return record;
}

// Some tools left the streaming size 0 and wrote the size in the second field: it is taken then.
std::int32_t SizeOf(std::uint32_t streamingSize, std::uint32_t archiveSize)
{
    return static_cast<std::int32_t>(streamingSize != 0 ? streamingSize : archiveSize);
}

TDirEntry EntryOf(const DiskRecord& record)
{
    TDirEntry entry{};
    entry.Offset = static_cast<std::int32_t>(record.offset);
    entry.Size = SizeOf(record.streamingSize, record.archiveSize);
    std::memcpy(entry.Name, record.name, NameSize);
    return entry;
}

DiskRecord RecordOf(const TDirEntry& entry)
{
    if (entry.Size < 0 || entry.Size > Ver2Format::MaxSectors)  // invariant 4
        Refuse("L'entrée '" + DisplayName(EntryName(entry)) + "' est trop grande pour une archive VER2.");
    DiskRecord record{};
    record.offset = static_cast<std::uint32_t>(entry.Offset);
    record.streamingSize = static_cast<std::uint16_t>(entry.Size);
    std::memcpy(record.name, entry.Name, NameSize);
    return record;
}

std::string RecordBytes(const TDirEntry& entry)
{
    DiskRecord record = RecordOf(entry);
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

// A new archive written whole beside the old file; renaming it over the old one is the one step
// that commits. Before it the old file is untouched and the next open removes the new one.
class Ver2Rewrite final : public ArchiveRewrite {
public:
    Ver2Rewrite(Ver2Format& format, WriterLock& lock, std::size_t count)
        : format_(format),
          work_(format.DataFile()),
          data_(CreateWorkFile(work_.newImg, format.DataFile(), lock)),
          firstSector_(format.FirstDataSector(count))
    {
        WriteZeros(data_, std::int64_t{firstSector_} * SectorSize);  // the header's and directory's place
    }

    ~Ver2Rewrite() override
    {
        if (!committed_)
            RemoveAfterFailure(work_.newImg);
    }

    File& Data() override { return data_; }
    std::int32_t FirstSector() const override { return firstSector_; }

    // The one rename that commits needs no record of the data, only the file whole.
    void Prepare(const std::vector<ArchiveEntry>& entries, const WrittenData& data) override
    {
        headerAndDirectory_ = Ver2Format::Encode(ToRecords(entries));
        data_.Seek(0);
        data_.Write(headerAndDirectory_.data(), headerAndDirectory_.size());
        data_.Flush();
        RequireWrittenSize(data_, std::int64_t{firstSector_} * SectorSize + data.length);
        data_.Close();
    }

    // The new file is whole and flushed: renaming it over the old one commits.
    void Commit() override
    {
        ReplaceFile(work_.newImg, format_.DataFile());
        committed_ = true;
        format_.Remember(headerAndDirectory_);
    }

    void Finish() override { FlushFolder(work_.folder); }

private:
    Ver2Format& format_;
    WorkFiles work_;
    File data_;
    std::int32_t firstSector_;
    std::string headerAndDirectory_;
    bool committed_ = false;
};

}  // namespace

Ver2Format::Ver2Format(std::string imgPath) : imgPath_(std::move(imgPath)) {}

std::string Ver2Format::Encode(const std::vector<TDirEntry>& entries)
{
    std::string bytes(static_cast<std::size_t>(DirectoryEnd(static_cast<std::int64_t>(entries.size()))), '\0');
    std::memcpy(bytes.data(), Magic.data(), Magic.size());
    auto count = static_cast<std::uint32_t>(entries.size());
    std::memcpy(bytes.data() + Magic.size(), &count, sizeof count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DiskRecord record = RecordOf(entries[i]);
        std::memcpy(bytes.data() + DirectoryEnd(static_cast<std::int64_t>(i)), &record, sizeof record);
    }
    return bytes;
}

std::int32_t Ver2Format::FirstDataSector(std::size_t count) const
{
    return static_cast<std::int32_t>(SectorsFor(DirectoryEnd(static_cast<std::int64_t>(count))));
}

namespace {

// The records of the one-file archive `imgPath` as its directory names them now, when its header
// names one.
bool ReadsAsOneFileArchive(const std::string& imgPath, std::vector<TDirEntry>& entries)
{
    try {
        entries = ToRecords(Ver2Format(imgPath).ReadDirectory());
        return true;
    } catch (const ArchiveError&) {
        return false;
    }
}

std::vector<TDirEntry> OneFileEntries(const std::string& imgPath)
{
    std::vector<TDirEntry> entries;
    ReadsAsOneFileArchive(imgPath, entries);  // none when no directory: no entry of it can match a record
    return entries;
}

}  // namespace

RecoveryPlan Ver2Format::PlanRecovery() const
{
    WorkFiles work(imgPath_);
    Ownership ownership(imgPath_);
    RecoveryPlan plan = PlanLeavingOthersFiles(work, ownership);
    if (ownership.Ours(work.newUndo))  // the file was not touched yet
        plan.removable.push_back(work.newUndo);
    std::optional<UndoRecord> undo;
    if (ownership.Ours(work.undo)) {
        UndoJudgement judged =
            JudgeUndoRecord(work.undo, Form, imgPath_, OffsetField::Unsigned, [&] { return OneFileEntries(imgPath_); });
        if (judged.verdict == UndoVerdict::PlayBack)
            undo = judged.fields;
        else
            (judged.verdict == UndoVerdict::Done ? plan.removable : plan.unusable).push_back(work.undo);
    }
    // A killed add's data past what the directory names are cut back, once the directory is whole.
    std::optional<std::int64_t> added;
    if (ownership.Ours(work.dataLength)) {
        added = RecordedDataLength(work.dataLength, Form, imgPath_);
        plan.removable.push_back(work.dataLength);
    }
    if (undo || added)
        plan.repair = [this, work, undo, added] {
            if (undo)
                PlayBackUndoRecord(work, imgPath_, *undo);
            // A header that names no directory leaves nothing to measure the named data by.
            std::vector<TDirEntry> entries;
            if (added && ReadsAsOneFileArchive(imgPath_, entries))
                CutUnnamedData(imgPath_, *added, FromRecords(entries, OffsetField::Unsigned));
        };
    // The two-file protocol's files: never this form's. While one is there, the new file beside may
    // be its new data file as well as an uncommitted rewrite of this one: it stays too.
    bool foreign = false;
    for (const std::string* path : {&work.newDir, &work.newManifest, &work.manifest})
        if (ownership.Ours(*path)) {
            plan.unusable.push_back(*path);
            foreign = true;
        }
    if (ownership.Ours(work.newImg))
        (foreign ? plan.unusable : plan.removable).push_back(work.newImg);
    return plan;
}

void Ver2Format::Create(const std::string& imgPath)
{
    Ver2Format(imgPath).MakeWayForCreate();
    // A directory file beside it outbids the mark: the pair would open as two files, not as this one.
    RequireAbsent(ResolveArchivePaths(imgPath).dir);
    WorkFiles work(imgPath);
    // The header and an empty directory, in the sector they take.
    std::string bytes = Encode({});
    bytes.resize(SectorSize, '\0');
    WriterLock lock;
    WriteWorkFile(work.newImg, bytes, lock);
    MoveIntoPlace(work.newImg, imgPath);
}

const FormatRow& Ver2Format::Row() const { return Ver2Row(); }

int Ver2Format::Bid(const ArchivePaths& paths)
{
    return !FileExists(paths.dir) && FileExists(paths.img) && StartsWithVer2Mark(paths.img) ? MarkBid : 0;
}

std::vector<ArchiveEntry> Ver2Format::ReadDirectory()
{
    File img = OpenArchiveFile(imgPath_);
    std::int64_t size = img.Size();
    if (size < HeaderSize)
        Refuse("L'en-tête VER2 du fichier IMG est incomplet : le fichier ne compte que " + std::to_string(size) +
               " octets.\n\n[" + imgPath_ + "]");
    std::string header(static_cast<std::size_t>(HeaderSize), '\0');
    img.ReadExact(header.data(), header.size());
    std::uint32_t count = 0;
    std::memcpy(&count, header.data() + Magic.size(), sizeof count);
    if (count > MaxEntryCount)
        Refuse("Répertoire VER2 trop grand : une archive compte au plus " + std::to_string(MaxEntryCount) +
               " entrées, l'en-tête en annonce " + std::to_string(count) + ".\n\n[" + imgPath_ + "]");
    if (DirectoryEnd(count) > size)
        Refuse("L'en-tête VER2 annonce " + std::to_string(count) +
               " entrées, mais le fichier IMG ne peut en contenir que " +
               std::to_string((size - HeaderSize) / RecordSize) + ".\n\n[" + imgPath_ + "]");
    // A record and an entry are both 32 bytes with the offset and name at the same places: the
    // records are read straight into the entries, whose sizes are then taken from their two fields.
    static_assert(sizeof(TDirEntry) == sizeof(DiskRecord));
    std::vector<TDirEntry> entries(count);
    img.ReadExact(entries.data(), entries.size() * sizeof(TDirEntry));
    RememberRecords(count, {reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(TDirEntry)});
    for (TDirEntry& entry : entries) {
        auto sizes = static_cast<std::uint32_t>(entry.Size);  // streaming size, then the second field
        entry.Size = SizeOf(sizes & 0xFFFF, sizes >> 16);
    }
    heldFile_ = IdentityOf(img);
    return FromRecords(entries, OffsetField::Unsigned);
}

// A copy of a large directory costs a listing more than reading it: a fingerprint of the records
// tells a change made elsewhere as surely, short of a 64-bit collision.
void Ver2Format::RememberRecords(std::size_t count, std::string_view records)
{
    heldCount_ = count;
    heldRecords_ = std::hash<std::string_view>{}(records);
}

void Ver2Format::Remember(const std::string& headerAndDirectory)
{
    std::string_view bytes = headerAndDirectory;
    RememberRecords(static_cast<std::size_t>((static_cast<std::int64_t>(bytes.size()) - HeaderSize) / RecordSize),
                    bytes.substr(static_cast<std::size_t>(HeaderSize)));
    heldFile_ = IdentityOf(imgPath_);
}

std::string Ver2Format::HeldBytesOnDisk() const
{
    File img = File::OpenRead(imgPath_);
    std::string bytes(static_cast<std::size_t>(DirectoryEnd(static_cast<std::int64_t>(heldCount_))), '\0');
    img.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

// The same file, whose header and directory are still the bytes held here.
bool Ver2Format::DirectoryIsUnchanged(const std::vector<ArchiveEntry>&) const
{
    FileIdentity now = IdentityOf(imgPath_);
    if (now.device != heldFile_.device || now.inode != heldFile_.inode ||
        now.size < DirectoryEnd(static_cast<std::int64_t>(heldCount_)))
        return false;
    std::string onDisk = HeldBytesOnDisk();
    std::string header = Encode({});
    auto count = static_cast<std::uint32_t>(heldCount_);
    std::memcpy(header.data() + Magic.size(), &count, sizeof count);
    return onDisk.compare(0, header.size(), header) == 0 &&
           std::hash<std::string_view>{}(std::string_view(onDisk).substr(header.size())) == heldRecords_;
}

void Ver2Format::WriteInPlace(std::int64_t position, const std::string& bytes, std::int64_t minimumSize)
{
    File img = File::OpenReadWrite(imgPath_);
    // No entry's data: the header and directory themselves.
    UndoJournal journal(WorkFiles(imgPath_), Stamp(), imgPath_, img, position, bytes);
    img.Seek(position);
    img.Write(bytes.data(), bytes.size());
    if (img.Size() < minimumSize)
        img.Truncate(minimumSize);
    img.Flush();
    img.Close();
    journal.Commit();
}

void Ver2Format::MakeRoomForDirectory(std::vector<ArchiveEntry>& entries)
{
    std::int32_t firstData = FirstDataSector(entries.size());
    // Entries that share sectors keep sharing them: each run of sectors moves once.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> moved;
    for (const ArchiveEntry& entry : entries)
        if (entry.length > 0 && entry.start >= 0 && entry.start < std::int64_t{firstData} * SectorSize)
            moved.emplace(std::pair(entry.start, entry.length), 0);
    if (moved.empty())
        return;
    File from = File::OpenRead(imgPath_);
    File to = File::OpenReadWrite(imgPath_);
    std::int64_t size = to.Size();
    std::int64_t end = std::max(SectorsFor(size), std::int64_t{firstData}) * SectorSize;
    to.Seek(size);
    WriteZeros(to, end - size);
    for (auto& [run, start] : moved) {
        std::int64_t length = run.second;
        if (!FitsDataFile(end + length))
            throw IoError(IoError::SeekOutOfRange);
        from.Seek(run.first);
        CopyEntryData(from, to, length);
        start = end;
        end += length;
    }
    // The copies are durable before any record names them (invariant 2).
    to.Flush();
    for (ArchiveEntry& entry : entries)
        if (auto found = moved.find(std::pair(entry.start, entry.length)); found != moved.end())
            entry.start = found->second;
}

// The data are flushed, then the whole header and directory are written in place: the new records
// and those of entries moved out of the directory's way.
void Ver2Format::FlushDataThenWriteDirectory(const std::vector<ArchiveEntry>& entries, std::size_t first, WriterLock&)
{
    if (first >= entries.size())
        return;
    File::OpenRead(imgPath_).Flush();
    std::string headerAndDirectory = Encode(ToRecords(entries));
    WriteInPlace(0, headerAndDirectory, std::int64_t{FirstDataSector(entries.size())} * SectorSize);
    Remember(headerAndDirectory);
}

void Ver2Format::WriteRecordInPlace(const std::vector<ArchiveEntry>& entries, std::int32_t index)
{
    std::string record = RecordBytes(ToRecord(entries[static_cast<std::size_t>(index)]));
    std::int64_t position = DirectoryEnd(index);
    WriteInPlace(position, record, 0);
    Remember(HeldBytesOnDisk());  // the other records as they are, second size fields included
}

// A shorter directory: the records past its new end are cleared, and the sectors they leave become
// unnamed space for a rebuild to reclaim.
void Ver2Format::ReplaceDirectory(const std::vector<ArchiveEntry>& entries, WriterLock&)
{
    std::string headerAndDirectory = Encode(ToRecords(entries));
    std::string written = headerAndDirectory;
    written.resize(std::max<std::size_t>(written.size(), DirectoryEnd(static_cast<std::int64_t>(heldCount_))), '\0');
    WriteInPlace(0, written, std::int64_t{FirstDataSector(entries.size())} * SectorSize);
    Remember(headerAndDirectory);
}

std::unique_ptr<ArchiveRewrite> Ver2Format::BeginRewrite(WriterLock& lock, std::size_t count)
{
    return std::make_unique<Ver2Rewrite>(*this, lock, count);
}

std::vector<Finding> Ver2Format::LayoutFindings() const
{
    std::vector<Finding> findings;
    // As the file holds them now: the check reads the archive.
    std::string held = HeldBytesOnDisk();
    std::size_t count = heldCount_;
    std::int32_t firstData = FirstDataSector(count);
    for (std::size_t i = 0; i < count; ++i) {
        DiskRecord record = RecordAt(held, i);
        TDirEntry entry = EntryOf(record);
        std::string entryText = DescribeEntry(static_cast<std::int32_t>(i), EntryName(entry));
        if (record.archiveSize != 0)
            findings.push_back(
                {"second-size",
                 entryText + " a un second champ de taille non nul (" + std::to_string(record.archiveSize) +
                     ") : " + (record.streamingSize == 0 ? "sa taille en est tirée." : "il est ignoré.")});
        if (entry.Size > 0 && record.offset < static_cast<std::uint32_t>(firstData))
            findings.push_back({"in-directory", entryText + " a des données dans l'en-tête ou le répertoire (secteur " +
                                                    std::to_string(record.offset) +
                                                    " ; ils occupent les secteurs 0 à " +
                                                    std::to_string(firstData - 1) + ")."});
    }
    return findings;
}

bool StartsWithVer2Mark(const std::string& imgPath)
{
    File img = OpenArchiveFile(imgPath);
    char mark[Ver2Format::Magic.size()];
    return img.ReadSome(mark, sizeof mark) == sizeof mark && std::string_view(mark, sizeof mark) == Ver2Format::Magic;
}

}  // namespace dunvik
