#include "read_entry.h"

#include "archive/archive_error.h"
#include "archive/entry_data.h"

namespace dunvik {

EntryContent ReadEntryContent(const Archive& archive, std::int32_t index, std::vector<std::uint8_t>& bytes)
{
    bytes = EntryDataReader(archive).ReadWhole(index);
    try {
        return ReadContent(bytes);
    } catch (const ContentError& error) {
        throw ArchiveError(ArchiveError::Kind::Refused,
                           DescribeEntry(index, archive.Entry(index)) + " est endommagée : " + error.what());
    }
}

}  // namespace dunvik
