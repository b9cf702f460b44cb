#pragma once
#include "archive/progress.h"
#include "loaded_game.h"
#include "platform/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a game holds, recorded so that what changed since it last worked can be told: the text of
// each data, IDE and IPL file it reads, the size and XXH3 hash of each loose model or dictionary and
// of each entry of each archive it loads.
//
// Snapshots live in the user's data folder ($XDG_DATA_HOME/Dunvik/snapshots/<hash of the game
// folder's resolved path>/), one file each, named by the time it was taken so that the latest sorts
// last. Invariants:
// 1. A snapshot file is written whole under a temporary name, flushed, renamed into place and its
//    folder flushed: a snapshot file is always whole; one cut short (or damaged) fails its closing
//    checksum and is refused, never read in part.
// 2. Taking a snapshot reads each byte of the game once; an archive whose files have the same
//    identity, size and modification time as in the previous snapshot is not read again: its
//    entries' hashes are taken over (an entry's only when its name, offset and size are the same).
namespace dunvik {

struct SnapshotText {
    TextFileKind kind = TextFileKind::Data;
    std::string shown;  // as the data file writes it
    bool present = false;
    std::string bytes;  // what the game reads
};

struct SnapshotHashed {
    std::string name;         // an entry's name (Windows-1252), or a loose file's shown path
    std::int64_t offset = 0;  // an entry's first sector
    std::int64_t size = 0;    // bytes; -1 for a file that is not there
    std::uint64_t hash = 0;
};

struct SnapshotArchive {
    std::string shown;
    std::vector<FileIdentity> files;  // each file the archive is made of; empty when it could not be read
    std::vector<SnapshotHashed> entries;
};

struct GameState {
    Game game = Game::Unknown;
    std::string root;
    std::string takenAt;  // "2027-01-03 15:04:05" (UTC)
    std::vector<SnapshotText> texts;
    std::vector<SnapshotHashed> looseFiles;
    std::vector<SnapshotArchive> archives;
};

// What the game holds now, reading every archive that is not as `previous` recorded it. Progress is
// told in MiB read; CheckCancelled may stop it.
GameState CurrentState(const LoadedGame& game, const GameState* previous, Progress& progress);

// The folder of the game's snapshots.
std::string SnapshotFolderOf(const GameFolder& folder);
// The latest snapshot of the game, if any; a damaged one is refused (ArchiveError naming it).
std::optional<GameState> LatestSnapshot(const GameFolder& folder);
// Records the state durably as the game's latest snapshot; returns the file's path.
std::string WriteSnapshot(const GameFolder& folder, const GameState& state);

// One difference between a snapshot and the game now.
struct GameChange {
    std::string kind;     // "added", "replaced", "removed", "file-changed", "line-added", "line-removed"
    std::string archive;  // or
    std::string file;
    std::string name;      // an entry's name (Windows-1252)
    int line = 0;          // an added line's number in the new file, a removed one's in the snapshot's
    std::string text;      // the line (Windows-1252), for the line kinds
    std::string sentence;  // the French line that tells it (UTF-8)
};

// What changed from `before` to `now`: text files added, removed or changed with their lines added
// and removed, loose files added, replaced or removed, archives added or removed as a whole, and per
// archive kept the entries added, replaced or removed (names matched with ASCII case ignored).
std::vector<GameChange> CompareStates(const GameState& before, const GameState& now);

}  // namespace dunvik
