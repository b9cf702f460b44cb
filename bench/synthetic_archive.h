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

}  // namespace dunvik::bench
