// Game folders built here from the rules of the data files, with archives made by the program.
#include "archive/archive_error.h"
#include "game/data_file_text.h"
#include "game/game_folder.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::MakeGameArchive;
using test::ReadAll;
using test::TempDir;
using test::WriteGameFile;

struct GameCase {
    Game game;
    const char* ownFile;  // in the case this test writes it
    const char* keyword;
};

// The order counts: tests of a single game pick III as Games[0], Vice City as Games[1] and San
// Andreas as Games[2].
const GameCase Games[] = {{Game::III, "Data/GTA3.dat", "CDIMAGE"},
                          {Game::VC, "DATA/Gta_VC.DAT", "CDIMAGE"},
                          {Game::SA, "data/GTA.DAT", "IMG"}};

// A folder of the game whose names are in mixed case, with its built-in archives holding `stock`.
void WriteGame(const TempDir& root, const GameCase& game, const std::string& defaultData, const std::string& ownData,
               const std::vector<std::string>& stock = {})
{
    // Default.Dat goes into the same folder in the same case, DATA for DATA/Gta_VC.DAT: on a
    // case-sensitive disk another spelling would make a second folder.
    std::string dataFolder = std::filesystem::path(game.ownFile).parent_path().string();
    WriteGameFile(root.path(), dataFolder + "/Default.Dat", defaultData);
    WriteGameFile(root.path(), game.ownFile, ownData);
    MakeGameArchive(root / "Models/GTA3.IMG", stock);
    // San Andreas is recognised only when gta_int.img is there as well, so it must exist even in
    // tests that have no use for it. The last argument, true, makes an archive in one file,
    // without a .dir.
    if (game.game == Game::SA) {
        MakeGameArchive(root / "Models/gta_int.img", {}, true);
        MakeGameArchive(root / "Models/Player.img", {}, true);
    }
}

std::vector<std::string> Shown(const GameFolder& folder)
{
    std::vector<std::string> shown;
    for (const RegisteredArchive& archive : folder.archives)
        shown.push_back(archive.shown);
    return shown;
}

TEST(GameFolderTest, EachGameIsRecognisedWhateverTheCaseOfItsNames)
{
    for (const GameCase& game : Games) {
        SCOPED_TRACE(GameName(game.game));
        TempDir root;
        WriteGame(root, game, "", "");
        GameFolder folder = ReadGameFolder(root.path());
        EXPECT_EQ(folder.game, game.game);
        std::vector<std::string> builtIn{"Models/GTA3.IMG"};
        if (game.game == Game::SA)
            builtIn = {"Models/GTA3.IMG", "Models/gta_int.img", "Models/Player.img"};
        EXPECT_EQ(Shown(folder), builtIn);
        for (const SurveyedArchive& archive : SurveyArchives(folder))
            EXPECT_EQ(archive.state, ArchiveState::Present) << archive.registration.shown;
    }
}

TEST(GameFolderTest, AFolderOfNoKnownGameIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
    } cases[] = {
        {"empty", {}},
        {"default.dat alone", {"data/default.dat"}},
        {"a game file without default.dat", {"data/gta3.dat"}},
        {"San Andreas's data file without gta_int.img", {"data/default.dat", "data/gta.dat"}},
        {"the data files in the wrong folder", {"default.dat", "gta_vc.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        for (const std::string& file : c.files)
            WriteGameFile(root.path(), file, "");
        std::optional<ArchiveError> refusal = test::RefusalOf([&] { ReadGameFolder(root.path()); });
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->what(), HasSubstr("n'est pas celui d'un jeu reconnu"));
    }
    TempDir both;
    WriteGameFile(both.path(), "data/default.dat", "");
    WriteGameFile(both.path(), "data/gta3.dat", "");
    WriteGameFile(both.path(), "data/gta_vc.dat", "");
    std::optional<ArchiveError> refusal = test::RefusalOf([&] { ReadGameFolder(both.path()); });
    ASSERT_TRUE(refusal);
    EXPECT_THAT(refusal->what(), HasSubstr("plusieurs jeux"));

    // San Andreas's data file counts only beside its gta_int.img: a stray copy leaves GTA III alone.
    TempDir stray;
    WriteGame(stray, Games[0], "", "");
    WriteGameFile(stray.path(), "Data/gta.dat", "IMG MODELS\\SA.IMG\r\n");
    EXPECT_EQ(ReadGameFolder(stray.path()).game, Game::III);
}

// Which copy each game uses when several archives hold a name.
struct Expected {
    std::string name;
    std::vector<std::string> archives;  // holding it, in registration order
    std::string used;
};

TEST(GameFolderTest, ArchivesComeInRegistrationOrderAndEachGameKeepsItsCopyOfAName)
{
    for (const GameCase& game : Games) {
        SCOPED_TRACE(GameName(game.game));
        TempDir root;
        std::string kw = game.keyword;
        WriteGame(root, game, "# stock\r\n" + kw + " MODELS\\A.IMG\r\n",
                  "IDE DATA\\X.IDE\r\n" + kw + " models\\sub\\b.img\r\n#" + kw + " MODELS\\OFF.IMG\r\n  " + kw +
                      "\tMODELS\\MISSING.IMG  \r\n",
                  {"car.dff", "shared.txd", "only3.dff", "noextension"});
        MakeGameArchive(root / "Models/a.img", {"CAR.DFF", "wall.col", "Mixed.Dff", "a_very_long_name_of.dffx"}, true);
        MakeGameArchive(root / "Models/sub/b.img", {"car.dff", "car.txd", "SHARED.TXD", "wall.col", "mixed.dff",
                                                    "A_VERY_LONG_NAME_OF.DFF", "noextension", "car.dff"});
        MakeGameArchive(root / "Models/off.img", {"car.dff"});

        GameFolder folder = ReadGameFolder(root.path());
        std::vector<SurveyedArchive> archives = SurveyArchives(folder);
        std::vector<std::string> order{"Models/GTA3.IMG", "Models/a.img", "Models/sub/b.img", "Models/MISSING.IMG"};
        if (game.game == Game::SA)
            order.insert(order.begin() + 1, {"Models/gta_int.img", "Models/Player.img"});
        EXPECT_EQ(Shown(folder), order);
        const SurveyedArchive& a = archives[archives.size() - 3];
        EXPECT_EQ(a.registration.source, RegisteredArchive::Source::DefaultData);
        EXPECT_EQ(a.registration.lineNumber, 2);
        EXPECT_EQ(a.registration.lineText, kw + " MODELS\\A.IMG");
        EXPECT_STREQ(a.form->name, "ver2");
        EXPECT_EQ(a.entries.size(), 4u);
        EXPECT_EQ(archives[archives.size() - 2].registration.lineNumber, 2);
        EXPECT_EQ(archives.back().state, ArchiveState::Missing);
        EXPECT_EQ(folder.ownData.shown, game.ownFile);
        EXPECT_EQ(folder.Origin(archives.back().registration), std::string(game.ownFile) + ", ligne 4");

        const std::string g = "Models/GTA3.IMG", ma = "Models/a.img", mb = "Models/sub/b.img";
        std::vector<Expected> expected;
        switch (game.game) {
        case Game::III:
            // Only lower- or upper-case dff and txd; a 24-byte name is left out, not cut.
            expected = {{"car.dff", {g, ma, mb}, mb}, {"SHARED.TXD", {g, mb}, mb}};
            break;
        case Game::VC:
            expected = {{"car.dff", {g, ma, mb}, mb},
                        {"SHARED.TXD", {g, mb}, mb},
                        {"wall.col", {ma, mb}, mb},
                        {"mixed.dff", {ma, mb}, mb},
                        {"A_VERY_LONG_NAME_OF.DFF", {ma, mb}, mb}};
            break;
        case Game::SA:
        case Game::Unknown:
            expected = {{"car.dff", {g, ma, mb}, g},
                        {"shared.txd", {g, mb}, g},
                        {"wall.col", {ma, mb}, ma},
                        {"Mixed.Dff", {ma, mb}, ma},
                        {"a_very_long_name_of.dffx", {ma, mb}, ma}};
            break;
        }
        std::vector<Conflict> conflicts = FindConflicts(folder, archives);
        ASSERT_EQ(conflicts.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(conflicts[i].name, expected[i].name);
            std::vector<std::string> holders;
            for (const NameCopy& copy : conflicts[i].copies)
                holders.push_back(archives[copy.archive].registration.shown);
            EXPECT_EQ(holders, expected[i].archives);
            EXPECT_EQ(archives[conflicts[i].copies[conflicts[i].winner].archive].registration.shown, expected[i].used);
            EXPECT_THAT(conflicts[i].text, HasSubstr("utiliser la copie de " + expected[i].used));
            EXPECT_THAT(conflicts[i].text, HasSubstr("règle déduite"));
        }
        // The first of two copies in one archive is the one the game reads.
        const Conflict& car = conflicts[0];
        EXPECT_EQ(car.copies.back().entry, 0);
    }
}

TEST(GameFolderTest, ArchivesNoDataFileLoadsAreFoundUnderTheFolder)
{
    TempDir root;
    const GameCase& vc = Games[1];
    WriteGame(root, vc, "", "CDIMAGE MODELS\\SUB\\MOD.IMG\r\n");
    MakeGameArchive(root / "Models/sub/mod.img", {"a.dff"});     // loaded, found by case
    MakeGameArchive(root / "Models/sub/deep/Z.IMG", {"b.dff"});  // two folders down
    MakeGameArchive(root / "anim/b.img", {"c.dff"}, true);       // the one-file form
    MakeGameArchive(root / "Models/sub/other.Img", {"d.dff"});
    WriteGameFile(root.path(), "Models/disk.img", "not an archive at all");
    WriteGameFile(root.path(), "Models/notes.txt", "");
    std::filesystem::create_directory_symlink(root / "Models", root / "loop");  // not followed

    GameFolder folder = ReadGameFolder(root.path());
    std::vector<std::string> shown;
    for (const UnloadedArchive& archive : UnloadedArchives(folder)) {
        shown.push_back(archive.shown);
        EXPECT_TRUE(std::filesystem::is_regular_file(archive.path)) << archive.path;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Models/sub/deep/Z.IMG", "Models/sub/other.Img", "anim/b.img"}));
}

TEST(GameFolderTest, AnArchiveThatCannotBeReadWhollyIsToldSo)
{
    TempDir root;
    WriteGame(root, Games[1], "", "CDIMAGE MODELS\\CUT.IMG\r\n", {"car.dff"});
    MakeGameArchive(root / "Models/cut.img", {"car.dff", "bike.dff"}, true);
    // Taking off the last 2048 bytes leaves the data of entry 1, bike.dff, reaching past the end;
    // entries are numbered from 0.
    std::filesystem::resize_file(root / "Models/cut.img", std::filesystem::file_size(root / "Models/cut.img") - 2048);
    GameFolder folder = ReadGameFolder(root.path());
    // GTA3.IMG was made in two files, so holding its .dir is enough to keep the survey from
    // reading it. The lock lasts to the end of the test; the survey reports the state and goes on
    // to the next archive instead of throwing.
    test::ExclusiveLockHolder other(root / "Models/GTA3.dir");
    std::vector<SurveyedArchive> archives = SurveyArchives(folder);
    EXPECT_EQ(archives[0].state, ArchiveState::InUse);
    EXPECT_EQ(StateText(archives[0].state), "utilisée par un autre programme");
    EXPECT_EQ(archives[1].state, ArchiveState::Damaged);
    EXPECT_EQ(archives[1].problem, "L'entrée #1 'bike.dff' dépasse la fin du fichier de données");
    // The game still reads its directory: its names count.
    EXPECT_EQ(archives[1].entries.size(), 2u);
}

TEST(GameFolderTest, LimitsPassedAreToldInFrench)
{
    TempDir root;
    std::string lines;
    for (int i = 0; i < 8; ++i)
        lines += "CDIMAGE MODELS\\M" + std::to_string(i) + ".IMG\n";
    WriteGame(root, Games[0], "", lines);
    GameFolder folder = ReadGameFolder(root.path());
    std::vector<SurveyedArchive> archives = SurveyArchives(folder);
    // 851 dictionaries for III's 850 slots.
    for (int i = 0; i < 851; ++i)
        archives[0].entries.push_back(SectorEntry("t" + std::to_string(i) + ".txd", 0, 0));
    LimitReport report = CheckLimits(folder, archives);
    EXPECT_EQ(report.archives, 9);
    EXPECT_EQ(report.textureDictionaries, 851);
    ASSERT_EQ(report.passed.size(), 2u);
    EXPECT_THAT(report.passed[0], HasSubstr("au plus 8 archives"));
    EXPECT_THAT(report.passed[1], HasSubstr("851 noms de dictionnaires de textures pour les 850 emplacements"));
    archives[0].entries.pop_back();
    archives.pop_back();
    EXPECT_EQ(CheckLimits(folder, archives).passed, std::vector<std::string>{});
}

TEST(DataFileTextTest, ALineIsAddedAfterTheLastArchiveLineInTheFilesOwnLineEndings)
{
    const std::string line = "IMG models\\new.img";
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"CRLF, comments, after the last IMG line", "# mods\r\nIMG A.IMG\r\n#IMG OFF.IMG\r\nIMG B.IMG\r\nIDE X.IDE\r\n",
         "# mods\r\nIMG A.IMG\r\n#IMG OFF.IMG\r\nIMG B.IMG\r\nIMG models\\new.img\r\nIDE X.IDE\r\n"},
        {"LF, no IMG line yet", "IDE X.IDE\n# end\n", "IDE X.IDE\n# end\nIMG models\\new.img\n"},
        {"no final line break, kept so", "IDE X.IDE\r\n# end", "IDE X.IDE\r\n# end\r\nIMG models\\new.img"},
        {"the last IMG line without a line break", "# a\nIMG A.IMG", "# a\nIMG A.IMG\nIMG models\\new.img"},
        {"an empty file", "", "IMG models\\new.img\r\n"},
        {"a lower-case keyword is no archive line", "img A.IMG\r\n", "img A.IMG\r\nIMG models\\new.img\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithArchiveLineAdded(c.before, line, "IMG"), c.after);
        // Removing it gives the file back, byte for byte.
        std::vector<DataFileLine> lines = DataFileLines(c.after);
        // Lines are numbered from 1 for WithLinesRemoved. In the third case the added line is
        // number 3 and has no break after it, so removing it must also take away the break before
        // it, which the addition put there.
        int number = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].Text(c.after) == line)
                number = static_cast<int>(i) + 1;
        EXPECT_EQ(WithLinesRemoved(c.after, {number}), c.before);
    }
}

// A game folder of III whose data file names one archive, and archives to register.
class RegisterTest : public ::testing::Test {
protected:
    // Declared before dataPath, whose initial value uses it: members are initialised in the order
    // they are declared.
    TempDir root;
    std::string ownData = "# Mods\r\nCDIMAGE MODELS\\A.IMG\r\nIDE DATA\\X.IDE";  // no final line break
    std::string dataPath = root / "Data/GTA3.dat";

    void SetUp() override
    {
        WriteGame(root, Games[0], "CDIMAGE MODELS\\FROMDEFAULT.IMG\r\n", ownData, {"car.dff"});
        MakeGameArchive(root / "Models/a.img", {"car.dff"});
        MakeGameArchive(root / "Models/fromdefault.img", {});
        MakeGameArchive(root / "Models/new.img", {"CAR.DFF"}, true);
    }
};

TEST_F(RegisterTest, RegisterAndUnregisterChangeOnlyTheirLine)
{
    RegisterArchive(ReadGameFolder(root.path()), root / "Models/new.img");
    const std::string registered = "# Mods\r\nCDIMAGE MODELS\\A.IMG\r\nCDIMAGE Models\\new.img\r\nIDE DATA\\X.IDE";
    EXPECT_EQ(ReadAll(dataPath), registered);
    GameFolder folder = ReadGameFolder(root.path());
    ASSERT_EQ(folder.archives.size(), 4u);
    EXPECT_EQ(folder.archives.back().shown, "Models/new.img");
    // The one-file archive registered last: III uses its copy.
    std::vector<SurveyedArchive> archives = SurveyArchives(folder);
    // Copies are in registration order, so the last copy of car.dff, the one name in conflict,
    // belongs to the archive registered last.
    EXPECT_EQ(archives[FindConflicts(folder, archives)[0].copies.back().archive].registration.shown, "Models/new.img");
    // The fixture wrote both files alike, so equal permissions show that the rewrite kept them,
    // whatever the umask.
    EXPECT_EQ(std::filesystem::status(dataPath).permissions(),
              std::filesystem::status(root / "Data/Default.Dat").permissions());

    UnregisterArchive(folder, root / "Models/new.img");
    EXPECT_EQ(ReadAll(dataPath), ownData);
    // Named with another case than on disk.
    UnregisterArchive(ReadGameFolder(root.path()), root / "Models/A.IMG");
    EXPECT_EQ(ReadAll(dataPath), "# Mods\r\nIDE DATA\\X.IDE");
    for (const auto& item : std::filesystem::directory_iterator(root / "Data"))
        EXPECT_FALSE(item.path().filename().string().starts_with(".")) << item.path();
}

TEST_F(RegisterTest, UnregisterRemovesEveryLineThatNamesTheArchive)
{
    test::WriteAll(dataPath, "CDIMAGE MODELS\\A.IMG\r\n# twice\r\nCDIMAGE models\\a.img\r\nIDE DATA\\X.IDE\r\n");
    UnregisterArchive(ReadGameFolder(root.path()), root / "Models/a.img");
    EXPECT_EQ(ReadAll(dataPath), "# twice\r\nIDE DATA\\X.IDE\r\n");
    EXPECT_EQ(Shown(ReadGameFolder(root.path())),
              (std::vector<std::string>{"Models/GTA3.IMG", "Models/fromdefault.img"}));
}

TEST_F(RegisterTest, ADataFileThatIsALinkStaysOneAndItsTargetChanges)
{
    std::string target = root / "Data/gta3.real";
    std::filesystem::rename(dataPath, target);
    std::filesystem::create_symlink("gta3.real", dataPath);
    RegisterArchive(ReadGameFolder(root.path()), root / "Models/new.img");
    EXPECT_TRUE(std::filesystem::is_symlink(dataPath));
    EXPECT_EQ(ReadAll(target), "# Mods\r\nCDIMAGE MODELS\\A.IMG\r\nCDIMAGE Models\\new.img\r\nIDE DATA\\X.IDE");
    UnregisterArchive(ReadGameFolder(root.path()), root / "Models/new.img");
    EXPECT_TRUE(std::filesystem::is_symlink(dataPath));
    EXPECT_EQ(ReadAll(target), ownData);
}

TEST_F(RegisterTest, EveryRefusalLeavesTheDataFileAsItWas)
{
    TempDir elsewhere;
    MakeGameArchive(elsewhere / "out.img", {});
    WriteGameFile(root.path(), "Models/notes.img", "not an archive");
    // Relative to the working folder of the test, not to the game: the path has to be resolved
    // before it is compared with the game folder.
    std::string relativeOutside = std::filesystem::relative(elsewhere / "out.img").string();
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* text;
    } cases[] = {
        {"an archive outside the folder", [&] { RegisterArchive(ReadGameFolder(root.path()), elsewhere / "out.img"); },
         "n'est pas dans le dossier du jeu"},
        {"the same, named relative to the working folder",
         [&] { RegisterArchive(ReadGameFolder(root.path()), relativeOutside); }, "n'est pas dans le dossier du jeu"},
        {"a folder above it through ..",
         [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/../../x.img"); },
         "n'est pas dans le dossier du jeu"},
        {"not an archive", [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/notes.img"); },
         "n'est pas une archive"},
        {"a missing file", [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/none.img"); },
         "n'est pas une archive"},
        {"already named by a line",
         [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/../Models/a.img"); },
         "déjà chargée par le jeu (Data/GTA3.dat, ligne 2)"},
        {"named by default.dat", [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/fromdefault.img"); },
         "déjà chargée par le jeu (Data/Default.Dat, ligne 1)"},
        {"built in", [&] { RegisterArchive(ReadGameFolder(root.path()), root / "Models/GTA3.IMG"); },
         "déjà chargée par le jeu (intégrée au jeu)"},
        {"not registered", [&] { UnregisterArchive(ReadGameFolder(root.path()), root / "Models/new.img"); },
         "n'est pas chargée par le jeu"},
        {"registered by default.dat only",
         [&] { UnregisterArchive(ReadGameFolder(root.path()), root / "Models/fromdefault.img"); },
         "et non par une ligne de Data/GTA3.dat"},
        {"a ninth archive",
         [&] {
             // Only the list in memory grows: three registered archives and five repeats make 8,
             // so new.img would be the ninth.
             GameFolder folder = ReadGameFolder(root.path());
             for (int i = 0; i < 5; ++i)
                 folder.archives.push_back(folder.archives.back());
             RegisterArchive(folder, root / "Models/new.img");
         },
         "Le jeu charge déjà 8 archives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ArchiveError> refusal = test::RefusalOf(c.change);
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->what(), HasSubstr(c.text));
        EXPECT_EQ(ReadAll(dataPath), ownData);
    }
}

TEST_F(RegisterTest, ADataFileThatCannotBeReadOrWrittenIsRefusedUnchanged)
{
    GameFolder folder = ReadGameFolder(root.path());
    {
        test::ExclusiveLockHolder other(dataPath);
        // The folder is read as far as it can be; what needs the whole data file is refused, naming it.
        GameFolder partly = ReadGameFolder(root.path());
        EXPECT_EQ(partly.ownData.problem, "Fichier utilisé par un autre programme.");
        std::optional<ArchiveError> refusal = test::RefusalOf([&] { RequireDataFilesRead(partly); });
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->what(), HasSubstr("Impossible de lire le fichier de données Data/GTA3.dat"));
        for (bool add : {true, false}) {
            refusal = test::RefusalOf([&] {
                add ? RegisterArchive(partly, root / "Models/new.img")
                    : UnregisterArchive(partly, root / "Models/a.img");
            });
            ASSERT_TRUE(refusal) << add;
            EXPECT_THAT(refusal->what(), HasSubstr("Impossible de lire le fichier de données Data/GTA3.dat")) << add;
        }
        refusal = test::RefusalOf([&] { RegisterArchive(folder, root / "Models/new.img"); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), ArchiveError::Kind::InUse);
    }
    EXPECT_EQ(ReadAll(dataPath), ownData);

    test::SetMode(dataPath, 0444);
    std::optional<ArchiveError> refusal = test::RefusalOf([&] { RegisterArchive(folder, root / "Models/new.img"); });
    ASSERT_TRUE(refusal);
    EXPECT_THAT(refusal->what(), HasSubstr("lecture seule"));
    test::SetMode(dataPath, 0644);

    // An immutable file, where the system allows marking one: its refusal names it.
    if (test::RunProcess({"chattr", "+i", dataPath}).exitCode == 0) {
        refusal = test::RefusalOf([&] { RegisterArchive(folder, root / "Models/new.img"); });
        test::RunProcess({"chattr", "-i", dataPath});
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->what(), HasSubstr("le fichier de données Data/GTA3.dat : "));
    }

    // A disk that fills up while the new file is written.
    EXPECT_EQ(test::RunWithFileSizeLimit(
                  10,
                  [&] {
                      std::optional<ArchiveError> full =
                          test::RefusalOf([&] { RegisterArchive(folder, root / "Models/new.img"); });
                      return full && std::string(full->what()).find("Disque plein") != std::string::npos ? 0 : 1;
                  }),
              0);
    EXPECT_EQ(ReadAll(dataPath), ownData);
}

TEST_F(RegisterTest, AChangeByAnotherProgramSinceTheReadIsNotOverwritten)
{
    // Taken before the other program writes: registering has to notice that the file on disk no
    // longer matches this reading.
    GameFolder folder = ReadGameFolder(root.path());
    std::string theirs = ownData + "\r\nCDIMAGE MODELS\\THEIRS.IMG\r\n";
    test::WriteAll(dataPath, theirs);
    std::optional<ArchiveError> refusal = test::RefusalOf([&] { RegisterArchive(folder, root / "Models/new.img"); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), ArchiveError::Kind::Changed);
    EXPECT_THAT(refusal->what(), HasSubstr("modifié par un autre programme"));
    EXPECT_EQ(ReadAll(dataPath), theirs);
}

TEST(GameConflictFindingsTest, AnArchiveOfAGameFolderIsToldWhichOfItsNamesTheGameReadsElsewhere)
{
    TempDir root;
    WriteGame(root, Games[2], "", "IMG MODELS\\MOD.IMG\r\n", {"car.dff"});
    // San Andreas reads the first registered copy, so CAR.DFF, entry 1, loses to the one in
    // GTA3.IMG; new.dff has no other copy and gives no finding.
    MakeGameArchive(root / "Models/mod.img", {"new.dff", "CAR.DFF"});
    MakeGameArchive(root / "Models/loose.img", {"car.dff"});
    std::vector<Finding> findings =
        GameConflictFindings(*GameFolderAround(root / "Models/mod.img"), root / "Models/mod.img");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "game-conflict-unread");
    EXPECT_THAT(findings[0].text, HasSubstr("L'entrée #1 'CAR.DFF' n'est jamais lue par le jeu"));
    EXPECT_THAT(findings[0].text, HasSubstr("Models/GTA3.IMG"));
    findings = GameConflictFindings(ReadGameFolder(root.path()), root / "Models/GTA3.IMG");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "game-conflict-used");
    // No line loads loose.img, and that is the single finding: its car.dff is not reported as a
    // conflict on top.
    findings = GameConflictFindings(ReadGameFolder(root.path()), root / "Models/loose.img");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "game-not-loaded");
    TempDir outside;
    MakeGameArchive(outside / "x.img", {"car.dff"});
    EXPECT_FALSE(GameFolderAround(outside / "x.img"));
    // Neither sub nor deeper.img exists: the search climbs from the path given through its parents
    // to the game folder, and root ends in a slash.
    EXPECT_EQ(GameFolderAround(root / "Models/sub/deeper.img")->root, root.path() + "/");
}

// The game folder around an archive is the first folder up that is a game's; one that is a game's
// but whose data files cannot be read, or that holds two games' files, is refused, naming the file,
// never passed over as no game folder (its archives' check would lose the game's view in silence).
TEST(GameFolderAroundTest, AGameFolderWhoseDataFileCannotBeReadIsRefusedNamingIt)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir& root, std::optional<test::ExclusiveLockHolder>& lock)> spoil;
        std::string text;
    } cases[] = {
        {"a folder where the game's data file should be",
         [](const TempDir& root, std::optional<test::ExclusiveLockHolder>&) {
             std::filesystem::remove(root / "Data/GTA3.dat");
             std::filesystem::create_directory(root / "Data/GTA3.dat");
         },
         "Impossible de lire le fichier de données Data/GTA3.dat : "},
        {"a folder where default.dat should be",
         [](const TempDir& root, std::optional<test::ExclusiveLockHolder>&) {
             std::filesystem::remove(root / "Data/Default.Dat");
             std::filesystem::create_directory(root / "Data/Default.Dat");
         },
         "Impossible de lire le fichier de données Data/Default.Dat : "},
        {"a data file another program holds",
         [](const TempDir& root, std::optional<test::ExclusiveLockHolder>& lock) {
             lock.emplace(root / "Data/GTA3.dat");
         },
         "Impossible de lire le fichier de données Data/GTA3.dat : Fichier utilisé par un autre programme."},
        {"the data files of two games",
         [](const TempDir& root, std::optional<test::ExclusiveLockHolder>&) {
             WriteGameFile(root.path(), "Data/gta_vc.dat", "");
         },
         "contient les fichiers de données de plusieurs jeux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        WriteGame(root, Games[0], "", "CDIMAGE MODELS\\MOD.IMG\r\n");
        MakeGameArchive(root / "Models/mod.img", {"car.dff"});
        std::optional<test::ExclusiveLockHolder> lock;
        c.spoil(root, lock);
        std::optional<ArchiveError> refusal = test::RefusalOf([&] { GameFolderAround(root / "Models/mod.img"); });
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->what(), HasSubstr(c.text));
    }
}

}  // namespace
}  // namespace dunvik
