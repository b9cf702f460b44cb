#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dunvik::test {

// A one-file "VER2" archive as its layout describes it, read and written byte by byte here,
// apart from the program's own code: "VER2", a little-endian 32-bit count, then 32-byte records
// (32-bit sector offset, 16-bit streaming size, 16-bit size in the archive, 24-byte NUL-padded name).
struct Ver2Record {
    std::uint32_t offset = 0;
    std::uint16_t streamingSize = 0;
    std::uint16_t archiveSize = 0;
    std::string name;
    bool operator==(const Ver2Record&) const = default;
};

struct Ver2Image {
    std::vector<Ver2Record> records;
    std::string bytes;  // the whole file

    // The first sector after the header and directory.
    std::uint32_t FirstDataSector() const;
    // The bytes of an entry's sectors, as far as the file holds them.
    std::string EntryBytes(const Ver2Record& record) const;
};

// Reads a whole file; throws std::runtime_error when the header or directory do not fit it.
Ver2Image ReadVer2(const std::string& bytes);
// The header and records of `records` followed by zeros up to `sectors` whole sectors (or the end of
// the directory, if longer).
std::string Ver2Bytes(const std::vector<Ver2Record>& records, std::uint32_t sectors = 0);
// `bytes` put at sector `sector` of `image`, which grows as needed.
void PutSectors(std::string& image, std::uint32_t sector, const std::string& bytes);

}  // namespace dunvik::test
