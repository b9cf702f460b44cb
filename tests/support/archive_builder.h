#pragma once
#include "archive/dir_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik::test {

// Builds a small .img/.dir pair: each added entry gets its own data (a pattern, or given bytes)
// padded with zeros to whole sectors, unless an offset and size are forced.
class ArchiveBuilder {
public:
    // Appends data sectors and the entry naming them.
    ArchiveBuilder& Add(const std::string& name, std::int32_t sectors);
    ArchiveBuilder& AddBytes(const std::string& name, const std::string& bytes);
    // Only a directory record; the data file is left as it is.
    ArchiveBuilder& Record(const std::string& name, std::int32_t offset, std::int32_t size);
    // Writes `folder`/`stem`.img and .dir; returns the .img path.
    std::string Write(const std::string& folder, const std::string& stem = "test") const;
    // Writes `folder`/`stem`.img as one VER2 file: the same entries, their data moved past the
    // header and directory; returns its path.
    std::string WriteVer2(const std::string& folder, const std::string& stem = "test") const;

    std::string img;
    std::vector<TDirEntry> entries;
};

std::string DirBytes(const std::vector<TDirEntry>& entries);
std::vector<TDirEntry> ReadDir(const std::string& dirPath);
TDirEntry MakeEntry(const std::string& name, std::int32_t offset, std::int32_t size);

}  // namespace dunvik::test
