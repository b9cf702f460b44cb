#pragma once
#include "command.h"

// The companion's `game` command: GAMEDIR, then nothing, or "register"/"unregister" and an archive.
// Lists the archives the game loads (or, with --conflicts, the names several of them hold), or
// changes the game's data file.
namespace dunvik {

void CheckGame(const Invocation& call);
int RunGame(Context& context);

}  // namespace dunvik
