#pragma once
#include "archive/archive.h"
#include "command.h"
#include "content/renderware.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The companion's commands on what entries hold: show and textures.
namespace dunvik {

// The commands of their own: `show` and `textures`.
void CheckShow(const Invocation& call);
int RunShow(Context& context);
void CheckTextures(const Invocation& call);
int RunTextures(Context& context);

// Prints entry `index`'s type, game and summary, as French lines or one JSON object. A damaged
// entry is refused (ArchiveError) with what is wrong.
void ShowEntry(const Archive& archive, std::int32_t index, bool json, std::ostream& out);

// Writes each texture of the dictionary at `index` as "NAME.png" in `folder` (which ends with "/"),
// its largest mipmap, under the names extract would give. Textures that cannot be decoded are
// skipped and then refused together, each with its reason, once the others are written.
void WriteTextures(const Archive& archive, std::int32_t index, const std::string& folder);

}  // namespace dunvik
