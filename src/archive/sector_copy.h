#pragma once
#include "dir_entry.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik {

// Copies `sectors` whole sectors from the position of `from` to the end of `to`. Only whole sectors
// are kept: when `from` ends early, the sectors before its end are copied and the copy fails with
// "read past the end", as a sector-by-sector copy would.
void CopySectors(File& from, File& to, std::int32_t sectors);

// Refuses, before anything is written, a source that is one of the archive's own files: an archive
// must never be copied into itself.
void RequireOutsideArchive(const File& source, const std::string& sourcePath,
                           const std::vector<std::string>& archiveFiles);

// Writes `count` zero bytes at the position of `to`.
void WriteZeros(File& to, std::int64_t count);

}  // namespace dunvik
