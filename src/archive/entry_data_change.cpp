// New data for one entry, or a new entry, from bytes in memory: one change of the archive that an
// interruption (a kill, a power cut) leaves done or undone, on every form, never a rewrite of the
// whole archive.
// - Data that fit the entry's sectors are written over them in place through the undo journal, as a
//   replace: the old bytes are kept aside until the new ones are flushed and checked.
// - Larger data, and a new entry's, are appended after the end of the data file and flushed, its old
//   length recorded first as an add does; then the directory that names them is published in one
//   step by the form. Until then nothing names
//   the appended sectors; after, the entry's old sectors are unnamed space that a rebuild reclaims.
#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"
#include "undo_journal.h"

namespace dunvik {
namespace {

std::uint64_t ChecksumOfBytes(std::span<const std::uint8_t> bytes, std::int64_t length)
{
    Checksum sum;
    sum.Add(bytes.data(), bytes.size());
    std::vector<char> zeros(
        static_cast<std::size_t>(std::min<std::int64_t>(length - std::int64_t(bytes.size()), 1 << 16)));
    for (std::int64_t left = length - static_cast<std::int64_t>(bytes.size()); left > 0;) {
        auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(zeros.size())));
        sum.Add(zeros.data(), count);
        left -= static_cast<std::int64_t>(count);
    }
    return sum.Value();
}

}  // namespace

void Archive::PutEntryData(std::int32_t index, std::span<const std::uint8_t> bytes)
{
    const ArchiveEntry& entry = Entry(index);
    const std::string name(entry.Name());
    RequireEntryFits(Cp1252ToUtf8(name), static_cast<std::int64_t>(bytes.size()));
    bool fits = static_cast<std::int64_t>(bytes.size()) <= entry.DataLength() && entry.length > 0 &&
                entry.start >= format_->FirstDataUnit(entries_.size()) * Form().unit;
    if (fits) {
        OverwriteEntry(
            index, [] {}, [&](std::int64_t length) { return ChecksumOfBytes(bytes, length); },
            [&](File& img) { img.Write(bytes.data(), bytes.size()); },
            "Les données écrites dans '" + Cp1252ToUtf8(name) + "' ne se relisent pas.");
        return;
    }
    WriterLock lock = LockForChange({.data = true, .directory = true});
    DataLengthRecord before(WorkFiles(ImgFile()), Changes().Stamp(), QueryFileSize(ImgFile()));  // as an add
    std::vector<ArchiveEntry> changed = entries_;
    ArchiveEntry& moved = changed[static_cast<std::size_t>(index)];
    ArchiveEntry appended = AppendData(name, static_cast<std::int64_t>(bytes.size()), [&](File& img) {
        img.Write(bytes.data(), bytes.size());
        ThrowIfInterrupted();  // the last place a Ctrl-C still stops it, with the data file cut back
        return static_cast<std::int64_t>(bytes.size());
    });
    moved.start = appended.start;
    moved.length = appended.length;
    Changes().FlushDataThenWriteDirectory(changed, static_cast<std::size_t>(index), lock);
    entries_ = std::move(changed);
}

void Archive::AddEntryData(const std::string& name, std::span<const std::uint8_t> bytes)
{
    RequireEntryName(name, Form());
    RequireEntryFits(Cp1252ToUtf8(name), static_cast<std::int64_t>(bytes.size()));
    WriterLock lock = LockForChange({.data = true, .directory = true});
    DataLengthRecord before(WorkFiles(ImgFile()), Changes().Stamp(), QueryFileSize(ImgFile()));  // as an add
    std::vector<ArchiveEntry> changed = entries_;
    changed.push_back(AppendData(name, static_cast<std::int64_t>(bytes.size()), [&](File& img) {
        img.Write(bytes.data(), bytes.size());
        ThrowIfInterrupted();  // the last place a Ctrl-C still stops it, with the data file cut back
        return static_cast<std::int64_t>(bytes.size());
    }));
    // A one-file archive's directory grows over the data that follow it, which move first.
    Changes().MakeRoomForDirectory(changed);
    Changes().FlushDataThenWriteDirectory(changed, changed.size() - 1, lock);
    entries_ = std::move(changed);
}

}  // namespace dunvik
