#pragma once
#include "game/loaded_game.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// One thing the game will trip on, found before it starts: a kind for scripts, a French line that
// says where and what the game is known to do, and what it concerns so that a window can lead to it.
struct GameFinding {
    std::string kind;      // "id-twice", "model-missing", ... and the kinds of an archive's game check
    std::string text;      // UTF-8
    bool inferred = true;  // false when a public format page states the rule
    std::string file;      // as the data file writes it, "/" between parts; empty for none
    int line = 0;          // 1-based; 0 for none
    std::string archive;   // relative to the game folder; empty for none
    std::int32_t index = -1;
    std::string name;  // the model, dictionary or texture, Windows-1252
    std::optional<std::int64_t> id;

    // For a window: which text file (into LoadedGame::files) or archive it concerns.
    std::size_t fileIndex = NoFile;
    std::size_t archiveIndex = NoFile;
};

// Checks the game as it loads: IDs defined twice or beyond the game's room, models, dictionaries
// and textures no loaded archive or loose file holds (a San Andreas dictionary's parents and, for
// vehicles, the dictionaries TEXDICTION lines load, count), placements of IDs nothing defines,
// files and entries that cannot be read, and what each archive's game check finds. In the order the
// game meets them: the text files in load order and by line, then the archives in the game's order
// and by entry, then what concerns the game as a whole.
std::vector<GameFinding> GameCheckFindings(const LoadedGame& game);

}  // namespace dunvik
