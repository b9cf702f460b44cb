#pragma once
// An undo record as the journal leaves it when its change is interrupted after keeping the old
// bytes, built by the journal's own encoder.
#include "archive/archive.h"
#include "archive/undo_journal.h"
#include "support/temp_dir.h"

#include <algorithm>

namespace dunvik::test {

// Keeps the `length` bytes at `position` of the data file `img` (those that exist) in the undo
// record of the archive, stamped for it; a header or directory passes no entry and the bytes that
// were to be written. `kind`: the sum the record is in (the former one, as an earlier version left it).
inline void LeaveUndoRecord(const std::string& img, const TDirEntry& entry, std::int64_t position, std::int64_t length,
                            std::string_view written = {}, ChecksumKind kind = ChecksumKind::Xxh3)
{
    std::string bytes = ReadAll(img);
    auto size = static_cast<std::int64_t>(bytes.size());
    UndoRecord fields{StampFor(FormatOf(img)->Changes()->Stamp().form, img, kind),
                      position,
                      std::clamp<std::int64_t>(size - position, 0, length),
                      size,
                      entry,
                      static_cast<std::int64_t>(written.size())};
    fields.kind = kind;
    std::string saved = fields.length > 0
                            ? bytes.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(fields.length))
                            : std::string();
    WriteAll(WorkFiles(img).undo, EncodeUndoRecord(fields, saved, written));
}

}  // namespace dunvik::test
