// The undo journal's invariants:
//  1. Not one byte of the data file is overwritten before the record of its old bytes is whole
//     (its checksum covers the header, the saved bytes and the bytes to be written), flushed, and
//     renamed to its final name, that rename flushed too.
//  2. A record is played back only when whole, made for this form and archive (its stamp), and
//     fitting the archive as it is now: for an entry, the same record still in the directory and
//     no other entry's data cut by putting the old size back; for a header or directory, every
//     byte still the saved or the written one. One whose change is whole in place is done.
//  3. Commit removes the record only after the new bytes are flushed, and makes the removal
//     durable before the change is reported done.
//  4. Saved bytes never reach past the data file's old end, nor past the span the change writes.
#include "undo_journal.h"

#include "platform/io_error.h"
#include "sector_copy.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>

namespace dunvik {
namespace {

// The header as the file holds it. The checksum covers the header (its checksum field zero), the
// saved bytes and the written ones.
struct UndoHeader {
    std::array<char, 8> magic;
    ArchiveStamp stamp;
    std::int64_t position;
    std::int64_t length;
    std::int64_t imgSize;
    TDirEntry entry;
    std::int64_t newLength;
    std::int64_t span;
    std::uint64_t spanChecksum;
    std::uint64_t checksum;
};
static_assert(sizeof(UndoHeader) == 112, "no padding inside the undo record's header");
constexpr std::array<char, 8> UndoMagic = {'D', 'V', 'K', 'U', 'N', 'D', 'O', '6'};
// The mark of the records of an earlier version, summed by the former checksum: one that its replace
// left is still undone.
constexpr std::array<char, 8> FormerUndoMagic = {'D', 'V', 'K', 'U', 'N', 'D', 'O', '5'};

UndoHeader HeaderOf(const UndoRecord& fields)
{
    return {fields.kind == ChecksumKind::Xxh3 ? UndoMagic : FormerUndoMagic,
            fields.stamp,
            fields.position,
            fields.length,
            fields.imgSize,
            fields.entry,
            fields.newLength,
            fields.span,
            fields.spanChecksum,
            0};
}

UndoRecord FieldsOf(const UndoHeader& header, ChecksumKind kind)
{
    return {header.stamp, header.position,     header.length, header.imgSize, header.entry, header.newLength,
            header.span,  header.spanChecksum, kind};
}

// A header or directory changed in place holds, at each byte, the byte saved or the byte written
// (a write cut short, or partly lost by a power cut, leaves some of each); anything else was put
// there since, by another hand, and the record is not for this file any more.
bool HoldsOldOrNewBytes(File& record, const std::string& imgPath, const UndoRecord& fields)
{
    std::string saved(static_cast<std::size_t>(fields.length), '\0');
    std::string written(static_cast<std::size_t>(fields.newLength), '\0');
    record.Seek(UndoHeaderSize);
    record.ReadExact(saved.data(), saved.size());
    record.ReadExact(written.data(), written.size());
    File img = File::OpenRead(imgPath);
    std::string now(written.size(), '\0');
    img.Seek(fields.position);
    now.resize(img.ReadSome(now.data(), now.size()));
    for (std::size_t i = 0; i < now.size(); ++i) {
        char old = i < saved.size() ? saved[i] : '\0';  // past the old end: the zeros of a grown file
        if (now[i] != written[i] && now[i] != old)
            return false;
    }
    return true;
}

// Puts the saved bytes back in the data file and its old size, flushed.
void PutSavedBytesBack(const WorkFiles& work, const std::string& imgPath, const UndoRecord& fields)
{
    File record = File::OpenRead(work.undo);
    File img = File::OpenReadWrite(imgPath);
    record.Seek(UndoHeaderSize);
    img.Seek(fields.position);
    CopyBytes(record, img, fields.length);
    if (img.Size() > fields.imgSize)
        img.Truncate(fields.imgSize);
    img.Flush();
}

constexpr std::size_t ChunkSize = std::size_t{1} << 20;

// Adds bytes to a checksum in the chunks that a file's bytes are read and summed in.
void AddInChunks(Checksum& sum, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size(); done += ChunkSize)
        sum.Add(bytes.data() + done, std::min(ChunkSize, bytes.size() - done));
}

std::uint64_t ChecksumOfBytes(std::string_view bytes)
{
    Checksum sum;
    AddInChunks(sum, bytes);
    return sum.Value();
}

}  // namespace

const std::int64_t UndoHeaderSize = sizeof(UndoHeader);

std::string EncodeUndoRecord(const UndoRecord& fields, std::string_view saved, std::string_view written)
{
    UndoHeader header = HeaderOf(fields);
    Checksum sum(fields.kind);
    sum.Add(&header, sizeof header);
    AddInChunks(sum, saved);
    AddInChunks(sum, written);
    header.checksum = sum.Value();
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    return bytes.append(saved).append(written);
}

std::optional<UndoRecord> DecodeUndoRecord(File& file)
{
    UndoHeader header{};
    if (file.Size() < static_cast<std::int64_t>(sizeof header))
        return std::nullopt;
    file.Seek(0);
    file.ReadExact(&header, sizeof header);
    if ((header.magic != UndoMagic && header.magic != FormerUndoMagic) || header.position < 0 || header.length < 0 ||
        header.imgSize < 0 || header.position >= DataFileLimit || header.imgSize >= DataFileLimit ||
        (header.length > 0 && header.length > header.imgSize - header.position) || header.newLength < 0 ||
        header.newLength >= DataFileLimit ||
        file.Size() != static_cast<std::int64_t>(sizeof header) + header.length + header.newLength)
        return std::nullopt;
    ChecksumKind kind = header.magic == UndoMagic ? ChecksumKind::Xxh3 : ChecksumKind::Former;
    UndoHeader unsummed = header;
    unsummed.checksum = 0;
    Checksum sum(kind);
    sum.Add(&unsummed, sizeof unsummed);
    // Summed in the parts the journal sums them in: a part may end off a word's boundary.
    if (!AddFileBytes(sum, file, header.length) || !AddFileBytes(sum, file, header.newLength) ||
        sum.Value() != header.checksum)
        return std::nullopt;
    return FieldsOf(header, kind);
}

bool UndoRecordFits(const UndoRecord& fields, File& file, const std::string& imgPath,
                    const std::vector<TDirEntry>& entries, OffsetField offsets)
{
    if (!FileExists(imgPath))
        return false;
    // A change only ever writes and grows the data file.
    std::int64_t imgSize = File::OpenRead(imgPath).Size();
    if (imgSize < fields.imgSize)
        return false;
    if (fields.newLength > 0)
        return HoldsOldOrNewBytes(file, imgPath, fields);
    auto same = [&](const TDirEntry& entry) { return std::memcmp(&entry, &fields.entry, sizeof entry) == 0; };
    if (std::none_of(entries.begin(), entries.end(), same) || fields.position != EntryStart(fields.entry, offsets))
        return false;
    std::int64_t keptEnd = SectorsFor(fields.imgSize) * SectorSize;
    for (const TDirEntry& entry : entries) {
        std::int64_t start = EntryStart(entry, offsets);
        std::int64_t end = start + std::int64_t{entry.Size} * SectorSize;
        if (!same(entry) && entry.Size > 0 && start < imgSize && end > keptEnd && imgSize > fields.imgSize)
            return false;
    }
    return true;
}

UndoJudgement JudgeUndoRecord(const std::string& recordPath, std::uint32_t form, const std::string& imgPath,
                              OffsetField offsets, const std::function<std::vector<TDirEntry>()>& entriesNow)
{
    File record = File::OpenRead(recordPath);
    std::optional<UndoRecord> fields = DecodeUndoRecord(record);
    if (!fields || fields->stamp != StampFor(form, imgPath, fields->kind))
        return {UndoVerdict::Unusable, {}};
    if (UndoRecordIsDone(*fields, imgPath))
        return {UndoVerdict::Done, *fields};
    if (UndoRecordFits(*fields, record, imgPath, entriesNow(), offsets))
        return {UndoVerdict::PlayBack, *fields};
    return {UndoVerdict::Unusable, {}};
}

std::uint64_t ChecksumOfSpan(File& source, std::int64_t sourceBytes, std::int64_t length)
{
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, ChunkSize)));
    Checksum sum;
    for (std::int64_t done = 0; done < length;) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, std::int64_t(chunk.size())));
        std::size_t read = 0;
        if (done < sourceBytes)
            read = source.ReadSome(chunk.data(),
                                   static_cast<std::size_t>(std::min<std::int64_t>(want, sourceBytes - done)));
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(read), chunk.begin() + static_cast<std::ptrdiff_t>(want),
                  '\0');
        sum.Add(chunk.data(), want);
        done += static_cast<std::int64_t>(want);
    }
    return sum.Value();
}

bool UndoRecordIsDone(const UndoRecord& fields, const std::string& imgPath)
{
    if (!FileExists(imgPath) || fields.span <= 0)
        return false;
    File img = File::OpenRead(imgPath);
    if (img.Size() < fields.position + fields.span)
        return false;
    img.Seek(fields.position);
    Checksum sum(fields.kind);
    return AddFileBytes(sum, img, fields.span) && sum.Value() == fields.spanChecksum;
}

void PlayBackUndoRecord(const WorkFiles& work, const std::string& imgPath, const UndoRecord& fields)
{
    PutSavedBytesBack(work, imgPath, fields);
    // Flushed, so that it cannot come back after a power cut and undo the change again over what
    // later commands wrote.
    RemoveName(work.undo);
    FlushFolder(work.folder);
}

UndoJournal::UndoJournal(const WorkFiles& work, ArchiveStamp stamp, const std::string& imgPath, File& img,
                         const ArchiveEntry& entry, std::int64_t position, std::int64_t length,
                         std::uint64_t newChecksum)
    : work_(work), imgPath_(imgPath)
{
    std::int64_t imgSize = img.Size();
    fields_ = {stamp,  position,   std::clamp<std::int64_t>(imgSize - position, 0, length), imgSize, ToRecord(entry), 0,
               length, newChecksum};
    Keep(img, {});
}

UndoJournal::UndoJournal(const WorkFiles& work, ArchiveStamp stamp, const std::string& imgPath, File& img,
                         std::int64_t position, std::string_view written)
    : work_(work), imgPath_(imgPath)
{
    std::int64_t imgSize = img.Size();
    auto length = static_cast<std::int64_t>(written.size());
    fields_ = {stamp,
               position,
               std::clamp<std::int64_t>(imgSize - position, 0, length),
               imgSize,
               TDirEntry{},
               length,
               length,
               ChecksumOfBytes(written)};
    Keep(img, written);
}

void UndoJournal::Keep(File& img, std::string_view written)
{
    assert(fields_.length >= 0 && fields_.length <= fields_.span);  // invariant 4
    assert(fields_.length == 0 || fields_.position + fields_.length <= fields_.imgSize);
    UndoHeader header = HeaderOf(fields_);
    Checksum sum;
    sum.Add(&header, sizeof header);
    File record = File::CreateNew(work_.newUndo);
    try {
        record.Write(&header, sizeof header);
        img.Seek(fields_.position);
        std::vector<char> buffer(ChunkSize);
        for (std::int64_t done = 0; done < fields_.length;) {
            auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(fields_.length - done, std::int64_t(buffer.size())));
            img.ReadExact(buffer.data(), want);
            sum.Add(buffer.data(), want);
            record.Write(buffer.data(), want);
            done += static_cast<std::int64_t>(want);
        }
        AddInChunks(sum, written);
        record.Write(written.data(), written.size());
        header.checksum = sum.Value();
        record.Seek(0);
        record.Write(&header, sizeof header);
        record.Flush();
        record.Close();
        // Under its final name only once whole and flushed.
        ReplaceFile(work_.newUndo, work_.undo);
    } catch (...) {
        RemoveAfterFailure(work_.newUndo);  // a failed change, unlike an interrupted one, leaves nothing
        throw;
    }
    // The record's name is durable before a byte is overwritten.
    FlushFolder(work_.folder);
}

UndoJournal::~UndoJournal()
{
    if (committed_)
        return;
    try {
        PlayBackUndoRecord(work_, imgPath_, fields_);
    } catch (...) {
        // The record stays for the next open to play back; the failure to report is the one that
        // stopped the change.
    }
}

// The new bytes are flushed; the record's removal is made durable before the command is reported
// done: brought back by a power cut after a later change has moved or rewritten the bytes (a
// rebuild), it would fit the archive no more and keep it from being changed.
void UndoJournal::Commit()
{
    RemoveName(work_.undo);
    committed_ = true;
    FlushFolder(work_.folder);
}

}  // namespace dunvik
