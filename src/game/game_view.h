#pragma once
#include "archive/archive.h"
#include "archive/check.h"
#include "archive/entry_data.h"
#include "content/renderware.h"
#include "game_profile.h"

#include <optional>
#include <string_view>
#include <vector>

namespace dunvik {

// The game named on a command line: "III", "VC" or "SA", ASCII case ignored.
std::optional<Game> ParseGame(std::string_view text);

// The game an archive is checked for when none is named: the one game its form serves, if it serves
// one; otherwise the game most of its RenderWare entries were made for, Unknown when none leads.
Game DefaultGame(const Archive& archive, EntryDataReader& reader);

// What `game` will make of the archive, as findings after those of the archive's own check: data
// out of the chain the game reads in one go, duplicates, names and extensions it reads wrongly or
// skips, models and dictionaries of another game, limits. A plain list that callers may extend
// with findings of their own (other archives of the game, for one).
std::vector<Finding> GameViewFindings(const Archive& archive, Game game, EntryDataReader& reader);

}  // namespace dunvik
