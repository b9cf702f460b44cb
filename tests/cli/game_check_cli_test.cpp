// The companion's whole-game commands on San Andreas folders built here.
#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::StampSA;

class GameCheckCliTest : public ::testing::Test {
protected:
    test::TempDir root;
    test::WholeGame game;

    void SetUp() override
    {
        game.files["data/default.dat"] = "IDE DATA\\DEFAULT.IDE\r\n";
        game.files["data/gta.dat"] = "IDE DATA\\MAPS\\TOWN.IDE\r\nIPL DATA\\MAPS\\TOWN.IPL\r\n";
        game.files["data/default.ide"] = "objs\r\n1, house, house, 1, 0\r\nend\r\n";
        game.files["data/maps/town.ide"] = "objs\r\n2, house, house, 1, 0\r\nend\r\n";
        game.files["data/maps/town.ipl"] = "inst\r\n1, house, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\nend\r\n";
        game.archives["models/gta3.img"] = {{"house.dff", test::ModelUsing({"wall"}, StampSA)},
                                            {"house.txd", test::DictionaryHolding({"wall"}, StampSA)}};
    }

    bool written = false;

    // Runs the companion, the game written first the first time.
    test::ProcessResult Cli(std::vector<std::string> args)
    {
        if (!written)
            test::WriteWholeGame(root.path(), game, true);
        written = true;
        args.insert(args.begin(), DUNVIK_CLI);
        return test::RunProcess(args);
    }
};

TEST_F(GameCheckCliTest, ACleanGameSaysSoAndExitsZero)
{
    test::ProcessResult check = Cli({"game", root.path(), "--check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "Aucun problème trouvé.\n");
    EXPECT_EQ(check.err, "");
    test::ProcessResult json = Cli({"game", root.path(), "--check", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "[\n]\n");
}

TEST_F(GameCheckCliTest, EachFindingIsOneLineOrAJsonObjectWithWhereItLies)
{
    game.files["data/maps/town.ipl"] =
        "inst\r\n1, house, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\n9, gone, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\nend\r\n";
    game.files["data/maps/town.ide"] = "objs\r\n1, house, house, 1, 0\r\n3, door, house, 1, 0\r\nend\r\n";
    test::ProcessResult check = Cli({"game", root.path(), "--check"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "DATA/MAPS/TOWN.IDE, ligne 2 : l'ID 1 (« house ») est déjà défini par DATA/DEFAULT.IDE, ligne 2 "
              "(« house ») : le jeu est connu pour garder la dernière définition et perdre le modèle « house ».\n"
              "DATA/MAPS/TOWN.IDE, ligne 3 : le modèle « door » (ID 3) n'est dans aucune archive chargée ni aucun "
              "fichier MODELFILE : le jeu est connu pour se figer ou planter quand il en a besoin.\n"
              "DATA/MAPS/TOWN.IPL, ligne 3 : l'instance de l'ID 9 (« gone ») n'a de définition dans aucun fichier "
              "IDE : le jeu est connu pour planter en chargeant la carte.\n");
    test::ProcessResult json = Cli({"game", root.path(), "--check", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_THAT(json.out, HasSubstr("{\"kind\":\"id-twice\",\"text\":\"DATA/MAPS/TOWN.IDE, ligne 2 : "));
    EXPECT_THAT(json.out, HasSubstr("\"sure\":\"inferred\",\"file\":\"DATA/MAPS/TOWN.IDE\",\"line\":2,\"id\":1}"));
    EXPECT_THAT(json.out, HasSubstr("\"file\":\"DATA/MAPS/TOWN.IDE\",\"line\":3,\"name\":\"door\",\"id\":3}"));
    EXPECT_THAT(json.out, HasSubstr("\"kind\":\"placement-unknown-id\""));
}

TEST_F(GameCheckCliTest, AGameDataFileThatCannotBeReadIsAFindingOfTheCheckAndARefusalOfTheList)
{
    test::WriteWholeGame(root.path(), game, true);
    written = true;
    std::filesystem::resize_file(root / "data/gta.dat", std::int64_t{4} << 30);
    test::ProcessResult check = Cli({"game", root.path(), "--check", "--json"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_THAT(check.out, HasSubstr("{\"kind\":\"unreadable\",\"text\":\"data/gta.dat ne peut être lu : Le fichier "
                                     "fait 4 Gio"));
    EXPECT_THAT(check.out, HasSubstr("\"file\":\"data/gta.dat\"}"));  // a file as a whole has no line
    test::ProcessResult list = Cli({"game", root.path()});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_THAT(list.err, HasSubstr("Impossible de lire le fichier de données data/gta.dat : Le fichier fait 4 Gio"));
#if !defined(__SANITIZE_ADDRESS__)
    // A data file of one line of 4 GiB costs no more than its bound.
    test::ProcessOptions bounded;
    bounded.memoryLimit = 256L << 20;
    test::ProcessResult small = test::RunProcess({DUNVIK_CLI, "game", root.path(), "--check"}, bounded);
    EXPECT_EQ(small.exitCode, 1) << small.err;
#endif
}

TEST_F(GameCheckCliTest, CheckTakesNoOtherWord)
{
    for (std::vector<std::string> args :
         {std::vector<std::string>{"game", root.path(), "--check", "--conflicts"},
          std::vector<std::string>{"game", root.path(), "register", "x.img", "--check"}}) {
        test::ProcessResult usage = Cli(args);
        EXPECT_EQ(usage.exitCode, 2);
        EXPECT_THAT(usage.err, HasSubstr("--check"));
    }
}

class GameDiffCliTest : public GameCheckCliTest {
protected:
    test::TempDir data;
    void SetUp() override
    {
        GameCheckCliTest::SetUp();
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
};

TEST_F(GameDiffCliTest, DiffTellsWhatChangedSinceTheSnapshotWithTheExitCodesOfDiff)
{
    test::ProcessResult none = Cli({"game", root.path(), "diff"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_THAT(none.err, HasSubstr("Aucun état enregistré de ce jeu"));
    test::ProcessResult snapshot = Cli({"game", root.path(), "snapshot"});
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_THAT(snapshot.out, HasSubstr("État du jeu enregistré dans " + data.path() + "/Dunvik/snapshots/"));
    test::ProcessResult same = Cli({"game", root.path(), "diff"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_THAT(same.out, HasSubstr("Rien n'a changé depuis l'état enregistré le "));

    test::WriteAll(root / "data/maps/town.ide", "objs\r\n2, house, house, 1, 0\r\n3, shed, house, 1, 0\r\nend\r\n");
    test::ProcessResult changed = Cli({"game", root.path(), "diff"});
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_THAT(changed.out, HasSubstr("DATA/MAPS/TOWN.IDE : fichier modifié.\n"
                                       "DATA/MAPS/TOWN.IDE, ligne 3, ajoutée : 3, shed, house, 1, 0\n"));
    EXPECT_THAT(changed.out, ::testing::StartsWith("Depuis l'état enregistré le "));
    EXPECT_THAT(changed.out, HasSubstr(" (UTC) :\nDATA/MAPS/TOWN.IDE : fichier modifié.\n"));
    test::ProcessResult json = Cli({"game", root.path(), "diff", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out, "[\n{\"kind\":\"file-changed\",\"file\":\"DATA/MAPS/TOWN.IDE\",\"text\":\"DATA/MAPS/TOWN.IDE : "
                        "fichier modifié.\"},\n{\"kind\":\"line-added\",\"file\":\"DATA/MAPS/TOWN.IDE\",\"line\":3,"
                        "\"text\":\"3, shed, house, 1, 0\"}\n]\n");

    // A snapshot that cannot be read is trouble.
    for (const auto& item : std::filesystem::recursive_directory_iterator(data.path()))
        if (item.is_regular_file())
            std::filesystem::resize_file(item.path(), 10);
    test::ProcessResult damaged = Cli({"game", root.path(), "diff"});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_THAT(damaged.err, HasSubstr("est endommagé"));
    test::ProcessResult usage = Cli({"game", root.path(), "snapshot", "--json"});
    EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace dunvik
