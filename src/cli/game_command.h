#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// The companion's `game` command. `words`: GAMEDIR, then nothing, or "register"/"unregister" and
// an archive. Lists the archives the game loads (or, with `conflicts`, the names several of them
// hold), or changes the game's data file; returns the exit code.
int RunGameCommand(const std::vector<std::string>& words, bool conflicts, bool json, std::ostream& out);

// What is wrong with the command's words, in one French line; nothing when they follow its usage.
std::optional<std::string> GameUsageFault(const std::vector<std::string>& words, bool conflicts, bool json);

}  // namespace dunvik
