#pragma once
#include "archive/archive.h"
#include "archive/check.h"
#include "archive/entry_data.h"
#include "renderware.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// What the game makes of one entry's name.
struct NameView {
    std::string stem;       // before the first ".", upper case
    std::string extension;  // as the game compares it, upper case; empty when there is none
    bool registered = false;
};
NameView ViewOf(Game game, std::string_view name);
// Inferred: the games read an entry's name from a 24-byte field; a name that fills it has no NUL
// after it, which GTA III reads past and the others cut at its 24th byte.
constexpr std::size_t GameNameField = 24;
bool FillsGameNameField(std::string_view name);
// Inferred: Vice City and San Andreas use a name whole only when its "." is at index 20 at most
// (a name without one is no better).
bool DotTooLate(Game game, std::string_view name);

// Stated by the Resource Streaming page: model IDs and texture dictionary slots.
struct GameLimits {
    std::size_t models;
    std::size_t dictionaries;
};
GameLimits LimitsOf(Game game);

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
