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

// Where the game finds a model's textures, by the rules of the check: the dictionary its IDE line
// names, that dictionary's txdp parents and, for a vehicle, the dictionaries TEXDICTION lines load.
struct GameModelTextures {
    bool defined = false;  // an IDE line defines the model (the last one is taken)
    std::int64_t id = 0;
    std::string dictionary;  // the one its IDE line names, Windows-1252
    std::string lookedIn;    // the dictionaries looked in, as a French list ("« a », « b » ni c")
    std::string problem;     // why a dictionary could not be read (then no texture is said missing)
    struct Texture {
        std::string name;    // as the model names it
        std::string heldBy;  // the dictionary that holds it, as listed; empty when none does
    };
    std::vector<Texture> textures;
};
// `model` is the model's name without extension (ASCII case ignored).
GameModelTextures TexturesAsTheGameFindsThem(const LoadedGame& game, std::string_view model,
                                             const std::vector<std::string>& textures);

}  // namespace dunvik
