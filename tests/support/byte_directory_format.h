#pragma once
// A form that this program only reads, written with the reading methods alone, unlike the sector
// forms in every way the entry model must carry: one file that starts with a 32-bit count and
// records of a 64-bit byte offset, a 64-bit byte length, a name length and a name of up to 30 bytes;
// the entries' data right after the directory, each where its offset says, to the byte.
#include "archive/archive.h"
#include "support/temp_dir.h"

#include <cstring>
#include <string>
#include <vector>

namespace dunvik::test {

constexpr std::size_t ByteFormNameField = 30;

inline const FormatRow& ByteFormRow()
{
    static const FormatRow row = {"byte-directory",
                                  "byte-directory",
                                  "un fichier de test",
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  false,
                                  ByteFormNameField,
                                  std::int64_t{1} << 40,
                                  1,
                                  OffsetField::Signed,
                                  {}};
    return row;
}

struct ByteRecord {
    std::int64_t offset;
    std::int64_t length;
    std::uint8_t nameLength;
    char name[ByteFormNameField];
};

class ByteDirectoryFormat final : public ArchiveFormat {
public:
    explicit ByteDirectoryFormat(std::string imgPath) : imgPath_(std::move(imgPath)) {}

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_}; }
    const std::string& DirectoryFile() const override { return imgPath_; }
    std::vector<ArchiveEntry> ReadDirectory() override { return ReadEntries(); }
    bool DirectoryIsUnchanged(const std::vector<ArchiveEntry>& entries) const override
    {
        return ReadEntries() == entries;
    }
    std::vector<Finding> LayoutFindings() const override { return {}; }
    std::int64_t FirstDataUnit(std::size_t count) const override { return DataStart(count); }
    const FormatRow& Row() const override { return ByteFormRow(); }

    // The bytes of an archive of this form holding `records`, then `data`.
    static std::string Bytes(const std::vector<ByteRecord>& records, const std::string& data)
    {
        std::string bytes(sizeof(std::int32_t) + records.size() * sizeof(ByteRecord), '\0');
        auto count = static_cast<std::int32_t>(records.size());
        std::memcpy(bytes.data(), &count, sizeof count);
        std::memcpy(bytes.data() + sizeof count, records.data(), records.size() * sizeof(ByteRecord));
        return bytes + data;
    }
    static std::int64_t DataStart(std::size_t count)
    {
        return static_cast<std::int64_t>(sizeof(std::int32_t) + count * sizeof(ByteRecord));
    }

private:
    std::vector<ArchiveEntry> ReadEntries() const
    {
        File file = File::OpenRead(imgPath_);
        std::int32_t count = 0;
        file.ReadExact(&count, sizeof count);
        std::vector<ByteRecord> records(static_cast<std::size_t>(count));
        file.ReadExact(records.data(), records.size() * sizeof(ByteRecord));
        std::vector<ArchiveEntry> entries;
        for (const ByteRecord& record : records) {
            ArchiveEntry& entry = entries.emplace_back();
            entry.start = record.offset;
            entry.length = record.length;
            entry.SetName({record.name, record.nameLength});
        }
        return entries;
    }

    std::string imgPath_;
};

inline ByteRecord MakeByteRecord(std::int64_t offset, std::int64_t length, std::string_view name)
{
    ByteRecord record{offset, length, static_cast<std::uint8_t>(name.size()), {}};
    std::memcpy(record.name, name.data(), name.size());
    return record;
}

}  // namespace dunvik::test
