// Snapshots of game folders built here, and what changed since, after each kind of change.
#include "archive/archive_error.h"
#include "game/game_snapshot.h"
#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::StampSA;
using test::TempDir;
using test::WholeGame;

class GameSnapshotTest : public ::testing::Test {
protected:
    TempDir data;  // the user's data folder
    TempDir root;
    WholeGame game;
    NoProgress progress;

    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        game.files["data/default.dat"] = "IDE DATA\\DEFAULT.IDE\r\nTEXDICTION MODELS\\GENERIC\\VEHICLE.TXD\r\n";
        game.files["data/gta.dat"] = "IDE DATA\\MAPS\\TOWN.IDE\r\nIPL DATA\\MAPS\\TOWN.IPL\r\n";
        game.files["data/default.ide"] = "cars\r\n400, car1, car1, car\r\nend\r\n";
        game.files["data/maps/town.ide"] = "objs\r\n1000, house, house, 1, 0\r\nend\r\n";
        game.files["data/maps/town.ipl"] = "inst\r\n1000, house, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\nend\r\n";
        game.files["models/generic/vehicle.txd"] = test::DictionaryHolding({"vehiclegrunge256"}, StampSA);
        game.archives["models/gta3.img"] = {{"house.dff", test::ModelUsing({"wall"}, StampSA)},
                                            {"house.txd", test::DictionaryHolding({"wall"}, StampSA)},
                                            {"car1.dff", test::ModelUsing({"body"}, StampSA)}};
        test::WriteWholeGame(root.path(), game, true);
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    GameState Now(const GameState* previous = nullptr)
    {
        return CurrentState(LoadGame(ReadGameFolder(root.path())), previous, progress);
    }
    std::string Snapshot() { return WriteSnapshot(ReadGameFolder(root.path()), Now()); }
    std::vector<GameChange> Diff()
    {
        std::optional<GameState> before = LatestSnapshot(ReadGameFolder(root.path()));
        EXPECT_TRUE(before);
        return CompareStates(*before, Now(&*before));
    }
};

std::vector<std::string> Told(const std::vector<GameChange>& changes)
{
    std::vector<std::string> told;
    for (const GameChange& change : changes)
        told.push_back(change.kind + " " + (change.archive.empty() ? change.file : change.archive) +
                       (change.name.empty() ? "" : " " + change.name) +
                       (change.line ? ":" + std::to_string(change.line) + " " + change.text : ""));
    return told;
}

TEST_F(GameSnapshotTest, ASnapshotIsWrittenInTheUsersDataFolderAndReadBackWhole)
{
    std::string path = Snapshot();
    EXPECT_TRUE(path.starts_with(data.path() + "/Dunvik/snapshots/")) << path;
    EXPECT_TRUE(path.ends_with(".snapshot"));
    std::optional<GameState> read = LatestSnapshot(ReadGameFolder(root.path()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->game, Game::SA);
    ASSERT_EQ(read->texts.size(), 5u);
    EXPECT_EQ(read->texts[2].shown, "DATA/DEFAULT.IDE");
    EXPECT_EQ(read->texts[2].bytes, game.files["data/default.ide"]);
    ASSERT_EQ(read->looseFiles.size(), 1u);
    EXPECT_EQ(read->looseFiles[0].size, static_cast<std::int64_t>(game.files["models/generic/vehicle.txd"].size()));
    ASSERT_EQ(read->archives.size(), 3u);
    ASSERT_EQ(read->archives[0].entries.size(), 3u);
    EXPECT_EQ(read->archives[0].entries[1].name, "house.txd");
    EXPECT_NE(read->archives[0].entries[0].hash, read->archives[0].entries[2].hash);
    EXPECT_TRUE(CompareStates(*read, Now()).empty());
    // The later one is the latest.
    game.files["data/maps/town.ide"] += "# more\r\n";
    test::WriteWholeGame(root.path(), game, true);
    std::string later = Snapshot();
    EXPECT_GT(later, path);
    EXPECT_TRUE(Diff().empty());
}

TEST_F(GameSnapshotTest, EachKindOfChangeIsTold)
{
    struct Case {
        const char* what;
        std::function<void(WholeGame&)> change;
        std::vector<std::string> told;
    } cases[] = {
        {"an entry added",
         [](WholeGame& g) {
             g.archives["models/gta3.img"].push_back({"new.dff", test::ModelUsing({"x"}, StampSA)});
         },
         {"added models/gta3.img new.dff"}},
        {"an entry replaced",
         [](WholeGame& g) { g.archives["models/gta3.img"][2].second = test::ModelUsing({"paint"}, StampSA); },
         {"replaced models/gta3.img car1.dff"}},
        {"an entry removed",
         [](WholeGame& g) { g.archives["models/gta3.img"].erase(g.archives["models/gta3.img"].begin()); },
         {"removed models/gta3.img house.dff"}},
        {"a line added to a data file",
         [](WholeGame& g) {
             g.files["data/gta.dat"] =
                 "IDE DATA\\MAPS\\TOWN.IDE\r\nIMG MODELS\\MOD.IMG\r\nIPL DATA\\MAPS\\TOWN.IPL\r\n";
         },
         {"file-changed data/gta.dat", "line-added data/gta.dat:2 IMG MODELS\\MOD.IMG", "added models/mod.img"}},
        {"a line of an item definition file changed",
         [](WholeGame& g) { g.files["data/maps/town.ide"] = "objs\r\n1000, house, town, 1, 0\r\nend\r\n"; },
         {"file-changed DATA/MAPS/TOWN.IDE", "line-removed DATA/MAPS/TOWN.IDE:2 1000, house, house, 1, 0",
          "line-added DATA/MAPS/TOWN.IDE:2 1000, house, town, 1, 0"}},
        {"a loose dictionary replaced",
         [](WholeGame& g) { g.files["models/generic/vehicle.txd"] = test::DictionaryHolding({"plate"}, StampSA); },
         {"replaced MODELS/GENERIC/VEHICLE.TXD"}},
        {"a line moved to the end",
         [](WholeGame& g) { g.files["data/maps/town.ide"] = "1000, house, house, 1, 0\r\nend\r\nobjs\r\n"; },
         {"file-changed DATA/MAPS/TOWN.IDE", "line-removed DATA/MAPS/TOWN.IDE:1 objs",
          "line-added DATA/MAPS/TOWN.IDE:3 objs"}},
        {"an item definition file gone",
         [](WholeGame& g) { g.files["data/gta.dat"] = "IPL DATA\\MAPS\\TOWN.IPL\r\n"; },
         {"file-changed data/gta.dat", "line-removed data/gta.dat:1 IDE DATA\\MAPS\\TOWN.IDE",
          "removed DATA/MAPS/TOWN.IDE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Snapshot();
        WholeGame changed = game;
        c.change(changed);
        if (changed.files["data/gta.dat"].find("MOD.IMG") != std::string::npos)
            changed.archives["models/mod.img"] = {{"a.dff", test::ModelUsing({"a"}, StampSA)}};
        test::WriteWholeGame(root.path(), changed, true);
        EXPECT_EQ(Told(Diff()), c.told);
        std::filesystem::remove_all(root.path() + "/models");
        std::filesystem::remove_all(root.path() + "/data");
        std::filesystem::remove_all(data.path() + "/Dunvik");
    }
}

TEST_F(GameSnapshotTest, ASecondSnapshotTakesOverTheHashesOfArchivesLeftAsTheyWere)
{
    std::string first = Snapshot();
    std::optional<GameState> before = LatestSnapshot(ReadGameFolder(root.path()));
    ASSERT_TRUE(before);
    // Bytes changed in place, the file's size and modification time put back: taken as unchanged,
    // which shows the archive was not read again.
    std::string img = root / "models/gta3.img";
    struct stat was {};
    ASSERT_EQ(::stat(img.c_str(), &was), 0);
    {
        std::fstream file(img, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);  // within the last entry's sectors
        file.put('\x55');
    }
    timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, img.c_str(), times, 0), 0);
    EXPECT_TRUE(CompareStates(*before, Now(&*before)).empty());
    // Without the previous snapshot, or once its time differs, the change is seen.
    EXPECT_THAT(Told(CompareStates(*before, Now())), ElementsAre("replaced models/gta3.img car1.dff"));
    ::utimensat(AT_FDCWD, img.c_str(), nullptr, 0);
    EXPECT_THAT(Told(CompareStates(*before, Now(&*before))), ElementsAre("replaced models/gta3.img car1.dff"));
}

TEST_F(GameSnapshotTest, AnArchiveCutShortIsHashedAsFarAsItGoesAndStrayFilesAreNoSnapshots)
{
    // The last entry's data end before its sectors do: what is there is hashed, its size is what was read.
    std::string img = root / "models/gta3.img";
    std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(img));
    std::filesystem::resize_file(img, size - 100);
    GameState state = Now();
    ASSERT_EQ(state.archives[0].entries.size(), 3u);
    EXPECT_EQ(state.archives[0].entries[2].size, 2048 - 100);
    std::string path = WriteSnapshot(ReadGameFolder(root.path()), state);
    // Another file of the folder, whose name sorts after, is not taken for the latest snapshot.
    test::WriteAll(std::filesystem::path(path).parent_path() / "zzzz.tmp", "not a snapshot");
    std::optional<GameState> read = LatestSnapshot(ReadGameFolder(root.path()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->archives[0].entries[2].size, 2048 - 100);
}

TEST_F(GameSnapshotTest, ADamagedSnapshotIsRefusedNamingIt)
{
    std::string path = Snapshot();
    std::string bytes = test::ReadAll(path);
    for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t{3}}) {
        SCOPED_TRACE(cut);
        test::WriteAll(path, bytes.substr(0, cut));
        std::optional<ArchiveError> refusal = test::RefusalOf([&] { LatestSnapshot(ReadGameFolder(root.path())); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->what(), "L'état enregistré " + path + " est endommagé : il ne peut être lu.");
    }
    std::string flipped = bytes;
    flipped[bytes.size() / 3] ^= 1;
    test::WriteAll(path, flipped);
    EXPECT_TRUE(test::RefusalOf([&] { LatestSnapshot(ReadGameFolder(root.path())); }));
}

}  // namespace
}  // namespace dunvik
