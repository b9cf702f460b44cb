#pragma once
// The undo journal: bytes about to be overwritten in place are kept in a flushed record first, so
// that an interruption is undone at the next open and a failure at once. Replace writes entries'
// data through it, a one-file archive its header and directory.
#include "dir_entry.h"
#include "recovery.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// An undo record's fields. The record is a header of these, then the saved bytes, then (for a header
// or directory changed in place) the bytes written over them.
struct UndoRecord {
    ArchiveStamp stamp;          // the form and archive it was made for
    std::int64_t position = 0;   // where the saved bytes lie in the data file
    std::int64_t length = 0;     // how many were saved (those that existed)
    std::int64_t imgSize = 0;    // the data file's size before the change, which may have grown it
    TDirEntry entry{};           // the record of the entry replaced; zero for a header or directory
    std::int64_t newLength = 0;  // a header or directory: the bytes written over the saved ones
    // The bytes the change writes from `position` once it is done, by length and checksum: a record
    // whose change is whole in place has nothing left to undo.
    std::int64_t span = 0;
    std::uint64_t spanChecksum = 0;
    // The sum of its checksums and stamp: the former one in a record an earlier version left.
    ChecksumKind kind = ChecksumKind::Xxh3;
};
// The size of a record's header.
extern const std::int64_t UndoHeaderSize;

// A whole record of `fields` with its checksum, as the journal writes it (marked as summed by
// `fields.kind`).
std::string EncodeUndoRecord(const UndoRecord& fields, std::string_view saved, std::string_view written = {});
// The record that `file` holds when it is whole and could have been written by the journal: its mark,
// fields within the data file's bounds, its length and its checksum. Changes nothing.
std::optional<UndoRecord> DecodeUndoRecord(File& file);
// The record was made for the archive as it is now, whose data file is `imgPath` and whose directory
// now holds `entries`: for an entry's data, the entry is still in the
// directory at the place it saved, and putting the data file back to its old size cuts off no other
// entry's data; for a header or directory, every byte is still the one saved or the one written.
// `offsets`: how the archive's records hold an entry's first sector.
bool UndoRecordFits(const UndoRecord& fields, File& file, const std::string& imgPath,
                    const std::vector<TDirEntry>& entries, OffsetField offsets);
// The checksum of `length` bytes made of the next `sourceBytes` bytes of `source`, then zeros, as
// summed in place in the data file.
std::uint64_t ChecksumOfSpan(File& source, std::int64_t sourceBytes, std::int64_t length);
// The change the record was made for is whole in place: the data file holds its bytes, so nothing is
// left to undo and the record can only go.
bool UndoRecordIsDone(const UndoRecord& fields, const std::string& imgPath);
// What recovery does with an undo record beside an archive of form `form` whose directory holds
// `entriesNow()`: removes one whose change is done, plays back one that fits, leaves alone and names
// any other (not whole, of another form or archive, or not fitting the archive as it is).
enum class UndoVerdict { Done, PlayBack, Unusable };
struct UndoJudgement {
    UndoVerdict verdict;
    UndoRecord fields;
};
UndoJudgement JudgeUndoRecord(const std::string& recordPath, std::uint32_t form, const std::string& imgPath,
                              OffsetField offsets, const std::function<std::vector<TDirEntry>()>& entriesNow);
// Puts the saved bytes of the record in `work.undo` back, flushes the data file and removes the
// record, its removal flushed.
void PlayBackUndoRecord(const WorkFiles& work, const std::string& imgPath, const UndoRecord& fields);

// Overwriting bytes of the data file in place: constructed, it has kept the bytes about to be
// overwritten in a flushed record; `Commit`, once the new bytes are flushed, drops the record and
// makes its removal durable, before any later change can move the bytes; dropped without
// `Commit` (a failure), it puts the old bytes back at once, or leaves the record for the next open
// when it cannot.
class UndoJournal {
public:
    // Keeps the `length` bytes at `position` of `img` (the data file `imgPath`), those that exist, with
    // the record of the entry they belong to, about to be overwritten by `length` bytes of checksum
    // `newChecksum`.
    UndoJournal(const WorkFiles& work, ArchiveStamp stamp, const std::string& imgPath, File& img,
                const ArchiveEntry& entry, std::int64_t position, std::int64_t length, std::uint64_t newChecksum);
    // A header or directory: no entry, and the bytes about to be written kept too, by which recovery
    // tells the file it was made for.
    UndoJournal(const WorkFiles& work, ArchiveStamp stamp, const std::string& imgPath, File& img, std::int64_t position,
                std::string_view written);
    ~UndoJournal();
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    void Commit();

private:
    void Keep(File& img, std::string_view written);

    WorkFiles work_;
    std::string imgPath_;
    UndoRecord fields_;
    bool committed_ = false;
};

}  // namespace dunvik
