#pragma once
#include "archive/archive.h"
#include "game_folder.h"
#include "game_paths.h"
#include "game_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The game as it loads: the data files in their order, the item definitions (IDE) and placements
// (IPL) they name, the loose models and dictionaries, every archive with its entries, and the binary
// placements inside them. Everything read here is outside bytes: each text file is read up to
// MaxGameTextBytes and cut into lines as the game cuts them, every number is checked, an entry is
// read only when its directory record fits its data file. What cannot be read is noted and the rest
// is read all the same; nothing here throws for the game's files (only for a folder of no game).

namespace dunvik {

constexpr std::size_t NoFile = static_cast<std::size_t>(-1);

// A line of one of the game's text files: the file (an index into LoadedGame::files) and its number.
struct SourceLine {
    std::size_t file = NoFile;
    int line = 0;  // 1-based; 0 for the file as a whole
};

// An entry of a loaded archive: the archive (an index into LoadedGame::archives) and its index.
struct EntryRef {
    std::size_t archive = 0;
    std::int32_t entry = 0;
};

enum class TextFileKind { Data, ItemDefinitions, Placements };

// One text file the game reads.
struct LoadedTextFile {
    GameTextFile text;  // path, shown name ("data/maps/x.ide", as the data file writes it), bytes, problem
    TextFileKind kind = TextFileKind::Data;
    SourceLine namedBy;           // the data-file line that names it; none for the data files themselves
    bool found = false;           // a file of that name is there
    std::size_t sameAs = NoFile;  // an earlier line named the same file: it is read there, once
};

// The sections of an item definition file that define models.
enum class ModelSection { Objects, TimedObjects, Hierarchy, Vehicles, Peds, Weapons, Animated };
// "objs", "tobj", "hier", "cars", "peds", "weap", "anim".
const char* SectionName(ModelSection section);

// A model line of an IDE file: its first three fields.
struct ItemDefinition {
    std::int64_t id = 0;
    std::string model;       // Windows-1252, as written
    std::string dictionary;  // as written
    ModelSection section = ModelSection::Objects;
    SourceLine where;
};

// A "txdp" line (San Andreas): the dictionary whose missing textures are looked for in the parent.
struct DictionaryParent {
    std::string dictionary;
    std::string parent;
    SourceLine where;
};

// An instance of the map, or a parked car: a text line of an IPL file, or a record of a binary one.
struct Placement {
    std::int64_t id = 0;
    std::string model;               // a text instance's model name; empty otherwise
    bool parkedCar = false;          // a "cars" line: an ID of -1 is a random car
    SourceLine where;                // a text line
    std::optional<EntryRef> binary;  // a binary placement: its entry
    std::uint32_t record = 0;        // and which of its records, from 0
};

// A MODELFILE or TEXDICTION line: a loose file the game loads whole.
struct LooseFile {
    std::string keyword;  // "MODELFILE", "TEXDICTION"
    FoundPath file;
    std::string shown;  // as the line writes it
    SourceLine where;
};

// Something the reading could not take as the game would: a file or entry that cannot be read, a
// line that is not what its section wants.
struct LoadNote {
    std::string kind;  // "unreadable", "line-malformed"
    std::string text;  // a French sentence, without saying where
    SourceLine where;
    std::optional<EntryRef> entry;
    std::optional<std::size_t> archive;  // an archive as a whole
};

struct LoadedGame {
    GameFolder folder;
    // default.dat, the game's own data file, then every IDE and IPL file in the order the lines of
    // the data files name them.
    std::vector<LoadedTextFile> files;
    std::vector<LooseFile> looseFiles;
    std::vector<ItemDefinition> definitions;
    std::vector<DictionaryParent> parents;
    std::vector<Placement> placements;
    std::vector<SurveyedArchive> archives;       // in the order the game registers them
    std::vector<std::shared_ptr<Archive>> open;  // each archive whose directory was read, else null
    std::vector<LoadNote> notes;

    // The copy of a name the game uses: `extension` ("DFF", "TXD", "IPL") and the name without
    // extension, ASCII case ignored.
    std::optional<EntryRef> Used(std::string_view extension, std::string_view stem) const;
    // A loose file of that keyword whose file name, without extension, is `stem` (case ignored).
    const LooseFile* Loose(std::string_view keyword, std::string_view stem) const;
    // "data/maps/x.ide, ligne 5", "data/gta.dat".
    std::string Where(const SourceLine& where) const;

    // Key: extension, NUL, stem, upper case. Filled by LoadGame.
    std::unordered_map<std::string, EntryRef> used;
};

// What of the game to read: everything; all but the placements (for what models use); or the files
// and archives alone, their lines not read (for a snapshot).
enum class LoadParts { Everything, Definitions, Files };

// Reads the game of the folder as it loads.
LoadedGame LoadGame(GameFolder folder, LoadParts parts = LoadParts::Everything);

// Reads an item definition file's model and "txdp" lines, in the sections `game` knows.
void ReadItemDefinitions(Game game, std::string_view bytes, std::size_t file, std::vector<ItemDefinition>& definitions,
                         std::vector<DictionaryParent>& parents, std::vector<LoadNote>& notes);
// Reads a text placement file's "inst" lines and, for San Andreas, its "cars" lines.
void ReadTextPlacements(Game game, std::string_view bytes, std::size_t file, std::vector<Placement>& placements,
                        std::vector<LoadNote>& notes);
// Reads a binary placement's instances and parked cars; a record outside its bytes is refused.
// Returns false, with `problem` said, when the bytes are not a whole binary placement.
bool ReadBinaryPlacement(std::span<const std::uint8_t> bytes, EntryRef entry, std::vector<Placement>& placements,
                         std::string& problem);

}  // namespace dunvik
