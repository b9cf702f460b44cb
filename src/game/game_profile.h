#pragma once
#include "content/renderware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// What one game does with its folder and the archives it loads, from the public format pages
// ("stated") or from public reconstructions of its loaders ("inferred"; findings of such rules say
// "le jeu est connu pour …"). Every rule of a game lives here once; the game's view of an archive and
// the game folder read it, none asks which game it is.
struct GameProfile {
    Game game = Game::Unknown;

    // Names and extensions.
    std::vector<std::string_view> extensions;  // registered from an archive, upper case (stated for SA)
    // How the extension is compared: GTA III takes the whole text after the first "." and only in
    // lower or upper case ("dff", "DFF"); the others its first 3 letters in any case (inferred).
    bool wholeExtensionInOneCase = false;
    // Inferred: the "." at this index at most for the name to be found; npos for no such rule.
    std::size_t lastDotIndex = std::string_view::npos;
    // Inferred: a name filling its 24-byte field (no NUL) is read past the field (GTA III) rather
    // than cut by its last byte.
    bool readsPastFullName = false;
    bool crashesOnNameWithoutDot = false;  // inferred; the others skip such an entry
    bool datEntriesArePathNodes = false;   // inferred: SA takes ".dat" entries for "nodesNN.dat"

    // Inferred: the game reads consecutive registered entries in one go; in San Andreas a duplicate
    // it never uses still counts in that chain.
    bool duplicatesStayInChain = false;
    // Inferred: of one name in several archives, the copy of the first registered archive is used
    // (San Andreas: gta3.img over all, an earlier line over a later one), else that of the last.
    bool firstArchiveWins = false;

    // Limits. Stated (Resource Streaming): model IDs, texture dictionary slots, archives loaded.
    std::size_t models = 0;
    std::size_t dictionaries = 0;
    int archives = 8;
    // Stated for SA: an entry's size is a 16-bit count of sectors; none for the others.
    std::optional<std::int64_t> largestEntrySectors;
    // Inferred: the top 8 bits of a streamed offset carry the archive's number.
    std::int64_t offsetSectorLimit = std::int64_t{1} << 24;

    // Stated: the RenderWare version of the game's PC release (0x36003 for 3.6.0.3), and the
    // platform of its PC dictionaries; a new dictionary is written with both.
    std::uint32_t renderWareVersion = 0;
    std::uint32_t texturePlatform = 0;

    // Data files (stated): the game's own data file under data/ (after default.dat), the keyword of
    // the lines that name archives, the archives it loads without a line, and another file the game
    // folder must hold to be told from another game's.
    std::string_view ownDataFile;
    std::string_view archiveKeyword;
    std::vector<std::string_view> builtInArchives;  // as a data file writes them
    std::vector<std::string_view> alsoRequired;     // path parts below the game folder
};

// GTA III, Vice City and San Andreas, in that order.
const std::vector<GameProfile>& GameProfiles();
// The profile of a known game; San Andreas's rules for Unknown, the most lenient.
const GameProfile& ProfileOf(Game game);

// The data file every game reads first.
constexpr std::string_view DefaultDataFile = "default.dat";

// What the game makes of one entry's name.
struct NameView {
    std::string stem;       // before the first ".", upper case
    std::string extension;  // as the game compares it, upper case; empty when there is none
    bool registered = false;
};
NameView ViewOf(const GameProfile& game, std::string_view name);

// The name fills its 24-byte field: no NUL ends it.
bool FillsNameField(std::string_view name);
// The "." comes too late for the game to find the name.
bool DotTooLate(const GameProfile& game, std::string_view name);

// The key under which the game registers an entry of this name, as names collide: its kind (the
// extension) and its name without extension, upper case. Nothing for an entry the game skips or whose
// name it may read otherwise.
std::optional<std::string> RegisteredKey(const GameProfile& game, std::string_view name);

}  // namespace dunvik
