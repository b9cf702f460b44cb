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

}  // namespace dunvik
