// The companion's game command on a Vice City folder built here.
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
using test::ReadAll;

class GameCliTest : public ::testing::Test {
protected:
    test::TempDir root;

    void SetUp() override
    {
        test::WriteGameFile(root.path(), "data/default.dat", "CDIMAGE MODELS\\COMMON.IMG\r\n");
        test::WriteGameFile(root.path(), "data/gta_vc.dat",
                            "# mods\r\nCDIMAGE MODELS\\MOD.IMG\r\nCDIMAGE MODELS\\GONE.IMG\r\n"
                            "CDIMAGE MODELS\\JUNK.IMG\r\nCDIMAGE MODELS\\CUT.IMG\r\n");
        test::WriteGameFile(root.path(), "models/junk.img", "no archive");
        test::MakeGameArchive(root / "models/gta3.img", {"car.dff", "car.txd", "bike.dff"});
        test::MakeGameArchive(root / "models/common.img", {"BIKE.DFF"});
        test::MakeGameArchive(root / "models/mod.img", {"Car.Dff", "new.col"}, true);
        test::MakeGameArchive(root / "models/extra.img", {"new.COL"});
        test::MakeGameArchive(root / "models/cut.img", {"other.dff"});
        std::filesystem::resize_file(root / "models/cut.img", 0);
    }

    test::ProcessResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), DUNVIK_CLI);
        return test::RunProcess(args);
    }
};

TEST_F(GameCliTest, ListsTheArchivesInTheOrderTheGameRegistersThem)
{
    test::ProcessResult list = Cli({"game", root.path()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "Jeu : Vice City\n"
                        "Archives chargées, dans l'ordre où le jeu les inscrit :\n"
                        "1. models/gta3.img (intégrée au jeu) : présente, deux fichiers .img et .dir, 3 entrées\n"
                        "2. models/common.img (data/default.dat, ligne 1 : CDIMAGE MODELS\\COMMON.IMG) : présente, "
                        "deux fichiers .img et .dir, 1 entrée\n"
                        "3. models/mod.img (data/gta_vc.dat, ligne 2 : CDIMAGE MODELS\\MOD.IMG) : présente, un fichier "
                        "VER2, 2 entrées\n"
                        "4. models/GONE.IMG (data/gta_vc.dat, ligne 3 : CDIMAGE MODELS\\GONE.IMG) : introuvable\n"
                        "5. models/junk.img (data/gta_vc.dat, ligne 4 : CDIMAGE MODELS\\JUNK.IMG) : pas une archive\n"
                        "6. models/cut.img (data/gta_vc.dat, ligne 5 : CDIMAGE MODELS\\CUT.IMG) : endommagée, deux "
                        "fichiers .img et .dir, 1 entrée (L'entrée #0 'other.dff' dépasse la fin du fichier de "
                        "données)\n"
                        "Archives : 6 sur 8 au plus.\n"
                        "Dictionnaires de textures : 1 nom pour 1385 emplacements.\n");
    test::ProcessResult json = Cli({"game", root.path(), "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_THAT(json.out,
                HasSubstr("{\"path\":\"models/GONE.IMG\",\"origin\":\"data/gta_vc.dat, ligne 3\",\"line\":"
                          "\"CDIMAGE MODELS\\\\GONE.IMG\",\"form\":\"\",\"entries\":0,\"state\":\"missing\"}"));
    EXPECT_THAT(json.out, HasSubstr("\"limits\":{\"archives\":6,\"maxArchives\":8,\"textureDictionaries\":1"));
}

TEST_F(GameCliTest, ConflictsNameTheCopyTheGameUses)
{
    test::ProcessResult conflicts = Cli({"game", root.path(), "--conflicts"});
    EXPECT_EQ(conflicts.exitCode, 0) << conflicts.err;
    EXPECT_EQ(
        conflicts.out,
        "Jeu : Vice City\n"
        "« Car.Dff » est dans 2 archives : le jeu est connu pour utiliser la copie de models/mod.img et ne jamais "
        "lire celle de models/gta3.img (règle déduite du fonctionnement du jeu, non documentée).\n"
        "« BIKE.DFF » est dans 2 archives : le jeu est connu pour utiliser la copie de models/common.img et ne "
        "jamais lire celle de models/gta3.img (règle déduite du fonctionnement du jeu, non documentée).\n");
    test::ProcessResult json = Cli({"game", root.path(), "--conflicts", "--json"});
    EXPECT_THAT(json.out,
                HasSubstr("{\"name\":\"Car.Dff\",\"inferred\":true,\"copies\":[{\"archive\":\"models/"
                          "gta3.img\",\"index\":0,\"used\":false},{\"archive\":\"models/mod.img\",\"index\":0,"
                          "\"used\":true}]"));
}

TEST_F(GameCliTest, CheckWithTheGameViewTellsTheConflictsOfTheArchivesEntries)
{
    test::ProcessResult check = Cli({"check", root / "models/gta3.img", "--game"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_THAT(check.out,
                HasSubstr("L'entrée #0 'car.dff' n'est jamais lue par le jeu, qui est connu pour utiliser la "
                          "copie de models/mod.img"));
    EXPECT_THAT(check.out, HasSubstr("L'entrée #2 'bike.dff' n'est jamais lue par le jeu"));
    test::ProcessResult plain = Cli({"check", root / "models/gta3.img"});
    EXPECT_THAT(plain.out, Not(HasSubstr("jamais lue")));
    EXPECT_THAT(Cli({"check", root / "models/extra.img", "--game"}).out,
                HasSubstr("aucun de ses fichiers de données ne la fait charger"));
}

TEST_F(GameCliTest, ControlBytesOfADataFileNeverReachTheTerminal)
{
    // A path written in a data file, or an archive's own file name, may hold any byte.
    test::WriteGameFile(root.path(), "data/gta_vc.dat",
                        "CDIMAGE MODELS\\\x1b[2J.IMG\r\nCDIMAGE MODELS\\\x1b]0;x\x07\r\n");
    test::MakeGameArchive(root / "models/\x1b[2J.IMG", {"car.dff"});
    for (std::vector<std::string> args : {std::vector<std::string>{"game", root.path()},
                                          {"game", root.path(), "--conflicts"},
                                          {"check", root / "models/gta3.img", "--game"}}) {
        test::ProcessResult result = Cli(args);
        EXPECT_THAT(result.out, HasSubstr("models/\\x1B[2J.IMG")) << args[1];
        EXPECT_THAT(result.out, Not(HasSubstr("\x1b"))) << args[1];
        EXPECT_THAT(result.out, Not(HasSubstr("\x07"))) << args[1];
    }
}

TEST_F(GameCliTest, RegisterThenUnregister)
{
    std::string data = ReadAll(root / "data/gta_vc.dat");
    test::ProcessResult registered = Cli({"game", root.path(), "register", root / "models/extra.img"});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, "Archive inscrite dans data/gta_vc.dat.\n");
    EXPECT_EQ(ReadAll(root / "data/gta_vc.dat"), data + "CDIMAGE models\\extra.img\r\n");
    EXPECT_THAT(Cli({"game", root.path(), "--conflicts"}).out, HasSubstr("utiliser la copie de models/extra.img"));

    test::ProcessResult again = Cli({"game", root.path(), "register", root / "models/extra.img"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("déjà chargée par le jeu (data/gta_vc.dat, ligne 6)"));
    test::ProcessResult junk = Cli({"game", root.path(), "register", root / "models/junk.img"});
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_THAT(junk.err, HasSubstr("n'est pas une archive"));

    test::ProcessResult removed = Cli({"game", root.path(), "unregister", root / "models/extra.img"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Archive retirée de data/gta_vc.dat.\n");
    EXPECT_EQ(ReadAll(root / "data/gta_vc.dat"), data);
}

TEST_F(GameCliTest, UsageAndFolderFaults)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"game"}, 2, "Il manque des arguments"},
        {{"game", root.path(), "frob"}, 2, "register|unregister"},
        {{"game", root.path(), "register", "x.img", "--json"}, 2, "ni --conflicts ni --json"},
        {{"game", root.path(), "--raw"}, 2, "Option inconnue"},
        {{"game", root / "models"}, 1, "n'est pas celui d'un jeu reconnu"},
        {{"game", root / "none"}, 1, "Dossier introuvable"},
    };
    for (const Case& c : cases) {
        test::ProcessResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
        EXPECT_THAT(result.err, HasSubstr(c.err)) << c.args.back();
    }
}

}  // namespace
}  // namespace dunvik
