#pragma once
// Mods installed into a game folder so that they can be taken back out: what each replaced is kept in
// the user's data folder, with a record of every change, and install and uninstall are each one
// transaction over every archive and file they touch (the protocol is written at the top of mods.cpp).
#include "archive/progress.h"
#include "game_folder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// What a target holds: nothing, or bytes of this length and XXH3 hash.
struct ContentState {
    bool present = false;
    std::int64_t length = 0;
    std::uint64_t hash = 0;
    bool operator==(const ContentState&) const = default;
};

// One entry of an archive, or one file of the game folder, that a mod replaces or adds.
struct ModChange {
    enum class Kind { Entry, File } kind = Kind::Entry;
    std::string archive;  // an entry's archive, relative to the game folder as it lies on disk
    std::string name;     // an entry's name (Windows-1252 bytes), or a file's path relative to the game folder
    ContentState before;  // before the mod: nothing when the mod adds it
    ContentState after;   // as the mod leaves it
    std::string saved;    // a replaced one's bytes before the mod, relative to the mod's folder of the store
    std::string source;   // the mod's file (an install's plan only)

    bool Replaces() const { return before.present; }
    // "models/gta3.img : car.dff", "data/handling.cfg", as the user reads it.
    std::string Shown() const;
    // "remplace l'entrée car.dff de models/gta3.img", "ajoute le fichier data/x.dat"; with
    // `conditional`, what it would do ("remplacerait ...").
    std::string Text(bool conditional) const;
    bool SameTarget(const ModChange& other) const;
};

// An installed mod, as its record says.
struct InstalledMod {
    std::string name;  // UTF-8
    std::string date;  // UTC, "2027-01-03 14:52"
    std::uint64_t sequence = 0;
    std::vector<ModChange> changes;
};

// The mods of one game folder and the work on them. The store's lock is held for as long as it
// lives, so that two commands never install or uninstall in one game folder at once; making one
// first finishes or undoes what an interrupted install or uninstall left (`Settled` says which).
class ModStore {
public:
    explicit ModStore(const GameFolder& folder);
    ~ModStore();
    ModStore(const ModStore&) = delete;
    ModStore& operator=(const ModStore&) = delete;

    // What finishing or undoing an interrupted install or uninstall did, in French; empty when there
    // was none.
    const std::string& Settled() const { return settled_; }
    // The installed mods, in the order they were installed.
    std::vector<InstalledMod> Installed() const;

    // What installing the mod of `modFolder` under `name` (the folder's name when empty) changes,
    // every rule checked; changes nothing.
    struct InstallPlan {
        std::string name;
        std::vector<ModChange> changes;
    };
    InstallPlan PlanInstall(const std::string& modFolder, const std::string& name) const;
    void Install(const InstallPlan& plan, Progress& progress);

    // What uninstalling `name` puts back, and what it leaves alone because another program changed
    // it since (put back too when `force`). A later mod that changes the same target is refused.
    struct UninstallPlan {
        InstalledMod mod;
        std::vector<ModChange> restored;
        std::vector<ModChange> leftAlone;
        std::vector<ContentState> current;  // of each restored one, now
    };
    UninstallPlan PlanUninstall(const std::string& name, bool force) const;
    // What did not come back as the record says, a French line each; empty when all did.
    std::string Uninstall(const UninstallPlan& plan, Progress& progress);

    // Where the store of this game folder lies, ending with "/".
    const std::string& Folder() const { return folder_; }

    struct Private;

private:
    std::unique_ptr<Private> private_;
    std::string folder_;
    std::string settled_;
};

// Finishes or undoes what an interrupted install or uninstall left in the game folder, if anything;
// what it did, in French.
std::string SettleInterruptedModWork(const GameFolder& folder);

// The mods installed in the game folder, in order; none when no mod was ever installed there.
std::vector<InstalledMod> InstalledModsOf(const GameFolder& folder);

// Lets an open of an archive that an interrupted install or uninstall touched hand it to the store
// of its game folder, which finishes or undoes the whole of it. Called once by each front end.
void HandModWorkToTheirStore();

}  // namespace dunvik
