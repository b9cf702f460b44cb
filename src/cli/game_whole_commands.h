#pragma once
#include "command.h"
#include "game/game_folder.h"

// The companion's view of the whole game: `game GAMEDIR --check`, and `snapshot` / `diff`.
namespace dunvik {

// Prints one French line per finding (or a JSON array); 0 when clean, 1 when something was found.
int RunGameCheck(Context& context, GameFolder folder);

}  // namespace dunvik
