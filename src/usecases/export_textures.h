#pragma once
#include "archive/archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dunvik {

// A texture that could not be written, and why, in French.
struct TextureProblem {
    std::string name;  // Windows-1252, as the dictionary names it
    std::string reason;
};

// Writes each texture of the dictionary at `index` as "NAME.png" in `folder` (which ends with "/"),
// its largest mipmap, under the names extract would give: never outside the folder, never over the
// archive's own files. An entry that is damaged or no dictionary is refused (ArchiveError) before
// anything is written; a texture that cannot be written is skipped and returned with its reason,
// once the others are written.
// `only`: the positions of the textures to write, in the dictionary's order; all when empty.
std::vector<TextureProblem> ExportTextures(const Archive& archive, std::int32_t index, const std::string& folder,
                                           const std::vector<std::size_t>& only = {});

}  // namespace dunvik
