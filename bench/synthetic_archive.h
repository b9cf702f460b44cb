#pragma once
#include "archive/dir_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik::bench {

// Directory records with names like those of the games' archives: mixed case, several extensions,
// some exactly 24 bytes long. Entries are packed one after another, each `sectors(i)` long.
std::vector<TDirEntry> SyntheticDirectory(int count, int maxSectors);
void WriteDirectory(const std::string& path, const std::vector<TDirEntry>& entries);
// A data file holding every entry's sectors (filled with a byte pattern).
void WriteData(const std::string& path, const std::vector<TDirEntry>& entries);
// The same archive as one VER2 file: header and directory, then, unless `emptyData`, the sectors.
void WriteVer2(const std::string& path, std::vector<TDirEntry> entries, bool emptyData);

}  // namespace dunvik::bench
