#pragma once
#include "archive.h"

#include <string>
#include <vector>

namespace dunvik {

// One problem that the check found in an archive: a short kind for scripts and a French line.
struct Finding {
    std::string kind;
    std::string text;
};

// Reads the open archive's two files and reports what would trouble a user or the game: entries
// past the end of the data file or outside its 2 GiB, overlapping entries, names that cannot be
// extracted, duplicate names, a trailing partial record and unnamed space. Changes nothing.
std::vector<Finding> CheckArchive(const TGTA3Archive& archive);

// What an interrupted command left beside the archive, looked for before any open: an open would
// finish or undo it, and the check changes nothing.
std::vector<Finding> InterruptedWorkFindings(const std::string& imgPath);

}  // namespace dunvik
