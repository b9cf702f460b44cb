#pragma once
#include "command.h"
#include "game/game_folder.h"

// The companion's view of the whole game: `game GAMEDIR --check`, and `snapshot` / `diff`.
namespace dunvik {

// Prints one French line per finding (or a JSON array); 0 when clean, 1 when something was found.
int RunGameCheck(Context& context, GameFolder folder);
// Records what the game holds now and prints where.
int RunGameSnapshot(Context& context, GameFolder folder);
// Prints what changed since the latest snapshot; as diff(1): 0 when nothing did, 1 when something
// did, 2 on trouble (no snapshot, a snapshot that cannot be read).
int RunGameDiff(Context& context, const std::string& folderPath);

}  // namespace dunvik
