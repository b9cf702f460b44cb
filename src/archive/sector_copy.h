#pragma once
#include "archive_entry.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik {

// Copies `length` bytes of an entry's data from the position of `from` to the end of `to`. When
// `from` ends early, only the whole sectors before its end are kept and the copy fails with "read
// past the end", as a sector-by-sector copy would.
void CopyEntryData(File& from, File& to, std::int64_t length);

// Refuses, before anything is written, a source that is one of the archive's own files: an archive
// must never be copied into itself.
void RequireOutsideArchive(const File& source, const std::string& sourcePath,
                           const std::vector<std::string>& archiveFiles);

// Writes `count` zero bytes at the position of `to`.
void WriteZeros(File& to, std::int64_t count);

}  // namespace dunvik
