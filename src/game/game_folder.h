#pragma once
#include "archive/archive_entry.h"
#include "archive/archive_error.h"
#include "archive/check.h"
#include "content/renderware.h"
#include "game_profile.h"
#include "platform/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// One of the game's data files as it was read: its bytes are what a change starts from.
struct GameDataFile {
    std::string path;   // on disk
    std::string shown;  // relative to the game folder, as texts name it ("data/gta.dat")
    std::string bytes;  // Windows-1252 text
    FileIdentity identity;
    std::string problem;  // why it could not be read whole (then `bytes` holds what could); empty when it was
};

// One archive the game loads, in the order it registers them.
struct RegisteredArchive {
    std::string path;   // on disk, names matched with ASCII case ignored; may name nothing
    std::string shown;  // relative to the game folder, UTF-8
    enum class Source { BuiltIn, DefaultData, OwnData } source = Source::BuiltIn;  // what names it
    int lineNumber = 0;    // 1-based, in the data file that names it
    std::string lineText;  // the line as written, UTF-8
};

enum class ArchiveState { Present, Missing, NotAnArchive, Damaged, InUse };

// What one registered archive is, once looked at.
struct SurveyedArchive {
    RegisteredArchive registration;
    ArchiveState state = ArchiveState::Missing;
    const FormatRow* form = nullptr;    // once its directory was read
    std::vector<ArchiveEntry> entries;  // whenever the directory could be read
    std::string problem;                // why it is damaged
};

// "présente", "introuvable", "pas une archive", "endommagée", "utilisée par un autre programme".
std::string StateText(ArchiveState state);
// "un fichier VER2", "deux fichiers .img et .dir"; empty when the archive could not be opened.
std::string FormText(const SurveyedArchive& archive);

// A game folder: which game, its data files, and the archives they make it load.
struct GameFolder {
    std::string root;  // ends with "/"
    Game game = Game::III;
    GameDataFile defaultData;
    GameDataFile ownData;  // gta3.dat, gta_vc.dat or gta.dat
    std::vector<RegisteredArchive> archives;

    const GameProfile& Profile() const { return ProfileOf(game); }
    // The keyword of the lines that name archives: "IMG" or "CDIMAGE".
    const char* Keyword() const;
    // Where the archive is named, as texts say it: "intégrée au jeu", "data/gta.dat, ligne 3".
    std::string Origin(const RegisteredArchive& archive) const;
};

// The refusal of a folder that is no game's: none of the games' data files is there, or it is no
// folder at all.
struct NotAGameFolder : ArchiveError {
    explicit NotAGameFolder(const std::string& text) : ArchiveError(Kind::Refused, text) {}
};

// Reads the game folder: recognises the game from its data files (names matched with ASCII case
// ignored) and lists the archives it loads. A folder of no known game is refused (NotAGameFolder);
// a data file that is there but cannot be read whole (one that is a folder, too) is told in its
// `problem`, and lists what could be read.
GameFolder ReadGameFolder(const std::string& folder);

// Refuses (ArchiveError naming the file) a folder whose data files could not be read whole, for the
// work that needs all of them: listing what the game loads, changing a data file.
void RequireDataFilesRead(const GameFolder& folder);

// Opens every registered archive to tell its state, form and entries.
std::vector<SurveyedArchive> SurveyArchives(const GameFolder& folder);

// The counts against the game's limits, and a French line for each limit passed.
struct LimitReport {
    int archives = 0;
    int textureDictionaries = 0;
    int textureDictionarySlots = 0;  // the game's
    std::vector<std::string> passed;
};
LimitReport CheckLimits(const GameFolder& folder, const std::vector<SurveyedArchive>& archives);

// One copy of a name: entry `entry` of archive `archive` (an index into the survey).
struct NameCopy {
    std::size_t archive;
    std::int32_t entry;
};

// A name, as the game compares names, held by more than one archive.
struct Conflict {
    std::string name;              // Windows-1252, as the winning copy writes it
    std::vector<NameCopy> copies;  // in registration order, one per archive
    std::size_t winner = 0;        // index into copies
    std::string text;              // the French line
};
std::vector<Conflict> FindConflicts(const GameFolder& folder, const std::vector<SurveyedArchive>& archives);

// An archive of the game folder that no data file names: the game never reads it.
struct UnloadedArchive {
    std::string path;   // on disk
    std::string shown;  // relative to the game folder, UTF-8
};
// Every archive (a file ending in ".img", any case, of a form the program reads) in the game folder
// and the folders under it that the game does not load, by their shown paths; links to folders are
// not followed, and folders that cannot be read are passed over.
std::vector<UnloadedArchive> UnloadedArchives(const GameFolder& folder);

// The game folder the archive lies in (its own folder or one above it), if any. One whose data files
// cannot all be read, or that holds several games' data files, is refused, naming the file: it is
// a game folder, whose view of the archive cannot be given.
std::optional<GameFolder> GameFolderAround(const std::string& imgPath);
// For a check of one archive of the game folder: the conflicts that concern its entries, or that
// the game does not load it at all.
std::vector<Finding> GameConflictFindings(const GameFolder& folder, const std::string& imgPath);

// Adds or removes the archive's line in the game's own data file, in one durable step. Everything is
// checked against `seen` before anything changes, and a data file that another program changed
// since `seen` was read is refused, not overwritten.
void RegisterArchive(const GameFolder& seen, const std::string& imgPath);
void UnregisterArchive(const GameFolder& seen, const std::string& imgPath);

}  // namespace dunvik
