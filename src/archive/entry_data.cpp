#include "entry_data.h"

#include "archive_error.h"
#include "recovery.h"

#include <algorithm>

namespace dunvik {

EntryDataReader::EntryDataReader(const Archive& archive)
    : archive_(archive), data_(OpenArchiveFile(archive.ImgFile())), dataSize_(data_.Size())
{
}

std::vector<std::uint8_t> EntryDataReader::Read(std::int32_t index, std::int64_t limit)
{
    const TDirEntry& entry = archive_.Entry(index);
    std::int64_t start = EntryStart(entry);
    if (entry.Offset < 0 || start >= dataSize_)
        return {};
    std::int64_t length = std::min({EntryLength(entry), limit, dataSize_ - start});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    data_.Seek(start);
    bytes.resize(data_.ReadSome(bytes.data(), bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> EntryDataReader::ReadWhole(std::int32_t index)
{
    if (EntryLength(archive_.Entry(index)) > MaxEntryBytes)
        throw ArchiveError(ArchiveError::Kind::Refused, "L'entrée dépasse 64 Mo : elle est trop grande pour être lue.");
    return Read(index, MaxEntryBytes);
}

}  // namespace dunvik
