#include "entry_data.h"

#include "archive_error.h"
#include "recovery.h"

#include <algorithm>

namespace dunvik {
namespace {

// Data the directory names but the data file does not hold would pass for an empty or cut entry.
std::vector<std::uint8_t> RequireAllRead(std::vector<std::uint8_t> bytes, const ArchiveEntry& entry)
{
    if (SectorsFor(static_cast<std::int64_t>(bytes.size())) < SectorsFor(entry.DataLength()))
        throw ArchiveError(
            ArchiveError::Kind::Refused,
            "Les données de l'entrée dépassent la fin du fichier de données : l'archive est endommagée.");
    return bytes;
}

}  // namespace

EntryDataReader::EntryDataReader(const Archive& archive)
    : archive_(archive), data_(OpenArchiveFile(archive.ImgFile())), dataSize_(data_.Size())
{
}

std::vector<std::uint8_t> EntryDataReader::ReadOpen(File& data, std::int64_t dataSize, const ArchiveEntry& entry,
                                                    std::int64_t limit)
{
    std::int64_t start = entry.start;
    if (start < 0 || start >= dataSize)
        return {};
    std::int64_t length = std::min({entry.DataLength(), limit, dataSize - start});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    bytes.resize(data.ReadSomeAt(start, bytes.data(), bytes.size()));  // one system call an entry
    return bytes;
}

std::vector<std::uint8_t> EntryDataReader::Read(std::int32_t index, std::int64_t limit)
{
    return ReadOpen(data_, dataSize_, archive_.Entry(index), limit);
}

std::vector<std::uint8_t> EntryDataReader::ReadPart(std::int32_t index, std::int64_t offset, std::int64_t length)
{
    const ArchiveEntry& entry = archive_.Entry(index);
    std::int64_t start = entry.start + offset;
    if (offset < 0 || offset >= entry.DataLength() || length <= 0 || start < 0 || start >= dataSize_)
        return {};
    std::int64_t kept = std::min({length, entry.DataLength() - offset, dataSize_ - start});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kept));
    bytes.resize(data_.ReadSomeAt(start, bytes.data(), bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> EntryDataReader::ReadWholeFrom(const std::string& dataFile, const ArchiveEntry& entry)
{
    RequireWholeReadable(entry);
    File data = OpenArchiveFile(dataFile);
    return RequireAllRead(ReadOpen(data, data.Size(), entry, MaxEntryBytes), entry);
}

void EntryDataReader::RequireWholeReadable(const ArchiveEntry& entry)
{
    if (entry.DataLength() > MaxEntryBytes)
        throw ArchiveError(ArchiveError::Kind::Refused, "L'entrée dépasse 64 Mo : elle est trop grande pour être lue.");
}

std::vector<std::uint8_t> EntryDataReader::ReadWhole(std::int32_t index)
{
    RequireWholeReadable(archive_.Entry(index));
    return RequireAllRead(Read(index, MaxEntryBytes), archive_.Entry(index));
}

}  // namespace dunvik
