#pragma once
#include "archive/archive.h"
#include "content/entry_content.h"

#include <cstdint>
#include <vector>

namespace dunvik {

// Reads entry `index` whole into `bytes` and what it holds; a damaged entry is refused
// (ArchiveError) with what is wrong: "L'entrée #N 'x' est endommagée : ...".
EntryContent ReadEntryContent(const Archive& archive, std::int32_t index, std::vector<std::uint8_t>& bytes);

}  // namespace dunvik
