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

}  // namespace dunvik
