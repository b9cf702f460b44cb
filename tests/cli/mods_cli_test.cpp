// Installing a mod into a San Andreas folder built here, listing it and taking it back out.
#include "archive/archive.h"
#include "archive/archive_error.h"
#include "archive/shared_work.h"
#include "game/mods.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include "cli/cli.h"
#include "platform/xxh3.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace dunvik {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using test::ReadAll;
using Contents = std::map<std::string, std::string>;

// gta3.img in the form the test names, a.img in the other, and files of the game folder.
class ModsCliTest : public ::testing::TestWithParam<bool> {
protected:
    test::TempDir root;
    test::TempDir data;  // the user's data folder
    test::TempDir mods;  // the mods' folders

    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        test::WriteGameFile(root.path(), "data/default.dat", "# default\r\n");
        test::WriteGameFile(root.path(), "data/gta.dat", "# gta\r\nIMG MODELS\\A.IMG\r\n");
        test::WriteGameFile(root.path(), "data/handling.cfg", "handling of the game\r\n");
        test::WriteGameFile(root.path(), "readme.txt", "the game's readme");
        test::MakeGameArchive(root / "models/gta3.img", {"car.dff", "bike.txd", "shared.dff"}, GetParam());
        test::MakeGameArchive(root / "models/a.img", {"shared.dff", "only.col"}, !GetParam());
        test::MakeGameArchive(root / "models/gta_int.img", {}, true);
        test::MakeGameArchive(root / "models/player.img", {}, true);
    }

    void ModFile(const std::string& mod, const std::string& relative, const std::string& bytes)
    {
        test::WriteGameFile(mods / mod, relative, bytes);
    }

    test::ProcessResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {DUNVIK_CLI, "game", root.path()});
        return test::RunProcess(args);
    }

    test::ProcessResult Install(const std::string& mod, std::vector<std::string> more = {})
    {
        std::vector<std::string> args{"install", mods / mod};
        args.insert(args.end(), more.begin(), more.end());
        return Cli(args);
    }

    Contents Now() const { return test::GameFolderContents(root.path()); }
};

INSTANTIATE_TEST_SUITE_P(BothForms, ModsCliTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ver2" : "TwoFile"; });

TEST_P(ModsCliTest, InstallThenUninstallLeavesEveryEntryAndFileAsBefore)
{
    ModFile("cars", "models/gta3.img/CAR.DFF", test::Pattern(5000, 7));
    ModFile("cars", "models/gta3.img/new.dff", "new model");
    ModFile("cars", "models/a.img/only.col", "new collisions");
    ModFile("cars", "shared.dff", "the copy the game uses");  // gta3.img's: it wins in San Andreas
    ModFile("cars", "fresh.txd", "a new dictionary");         // in no archive: gta3.img
    ModFile("cars", "data/handling.cfg", "new handling");
    ModFile("cars", "data/extra.dat", "a new file");
    ModFile("cars", "README.TXT", "the mod's readme");  // not of an archive: the game's own file
    const Contents before = Now();

    test::ProcessResult dry = Install("cars", {"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out, "Mod « cars » :\n"
                       "ajouterait l'entrée fresh.txd à models/gta3.img\n"
                       "remplacerait l'entrée car.dff de models/gta3.img\n"
                       "ajouterait l'entrée new.dff à models/gta3.img\n"
                       "remplacerait l'entrée shared.dff de models/gta3.img\n"
                       "remplacerait l'entrée only.col de models/a.img\n"
                       "remplacerait le fichier readme.txt\n"
                       "ajouterait le fichier data/extra.dat\n"
                       "remplacerait le fichier data/handling.cfg\n");
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(Cli({"mods"}).out, "Aucun mod n'est installé dans ce dossier de jeu.\n");

    test::ProcessResult install = Install("cars");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_THAT(install.out, HasSubstr("remplace l'entrée car.dff de models/gta3.img\n"));
    EXPECT_THAT(install.out, HasSubstr("Mod installé.\n"));
    Contents installed = Now();
    EXPECT_EQ(installed["models/gta3.img:car.dff"], test::Pattern(5000, 7) + std::string(1144, '\0'));
    EXPECT_EQ(installed["models/gta3.img:new.dff"], "new model" + std::string(2039, '\0'));
    EXPECT_EQ(installed["models/gta3.img:shared.dff"].substr(0, 22), "the copy the game uses");
    EXPECT_EQ(installed["models/a.img:shared.dff"], before.at("models/a.img:shared.dff"));
    EXPECT_EQ(installed["models/a.img:only.col"].substr(0, 14), "new collisions");
    EXPECT_EQ(installed["data/handling.cfg"], "new handling");
    EXPECT_EQ(installed["data/extra.dat"], "a new file");
    EXPECT_EQ(installed["readme.txt"], "the mod's readme");
    EXPECT_EQ(installed.size(), before.size() + 3);

    test::ProcessResult list = Cli({"mods"});
    EXPECT_THAT(list.out, HasSubstr("1. cars, installé le "));
    EXPECT_THAT(list.out, HasSubstr("   ajoute le fichier data/extra.dat\n"));
    test::ProcessResult json = Cli({"mods", "--json"});
    EXPECT_THAT(json.out, HasSubstr("\"changes\":[{\"kind\":\"added\",\"archive\":\"models/gta3.img\",\"name\":"
                                    "\"fresh.txd\"},{\"kind\":\"replaced\",\"archive\":\"models/gta3.img\",\"name\":"
                                    "\"car.dff\"}"));
    EXPECT_THAT(json.out, HasSubstr("{\"kind\":\"added\",\"file\":\"data/extra.dat\"}"));

    test::ProcessResult uninstall = Cli({"uninstall", "cars"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_EQ(uninstall.out, "Mod désinstallé.\n");
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(Cli({"mods"}).out, "Aucun mod n'est installé dans ce dossier de jeu.\n");
    // Nothing of the mod is kept once it is out.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path()))
        EXPECT_THAT(item.path().filename().string(), Not(HasSubstr("cars"))) << item.path();
}

// On a terminal, where the progress and the output share the screen, the progress line is cleared
// before the command's last words.
TEST_P(ModsCliTest, TheProgressLineIsClearedBeforeTheLastWords)
{
    ModFile("one", "fresh.txd", "a new dictionary");
    for (auto [command, done] : {std::pair{"install", "Mod installé."}, {"uninstall", "Mod désinstallé."}}) {
        std::string what = command == std::string("install") ? mods / "one" : "one";
        std::ostringstream screen;
        EXPECT_EQ(RunCli({"game", root.path(), command, what}, screen, screen, true, true), 0) << screen.str();
        EXPECT_THAT(screen.str(), HasSubstr("\r\033[K" + std::string(done) + "\n")) << screen.str();
    }
}

// A new entry that no archive names goes into the game's own gta3.img, not into another archive of
// that name that a line registers.
TEST_P(ModsCliTest, ANewEntryGoesIntoTheGamesOwnArchive)
{
    test::WriteGameFile(root.path(), "data/gta.dat", "# gta\r\nIMG MODS\\GTA3.IMG\r\n");
    test::MakeGameArchive(root / "mods/gta3.img", {"other.dff"}, GetParam());
    ModFile("one", "fresh.txd", "a new dictionary");
    test::ProcessResult install = Install("one");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_THAT(install.out, HasSubstr("ajoute l'entrée fresh.txd à models/gta3.img\n"));
    Contents installed = Now();
    EXPECT_EQ(installed["models/gta3.img:fresh.txd"].substr(0, 16), "a new dictionary");
    EXPECT_EQ(installed.count("mods/gta3.img:fresh.txd"), 0u);
}

// A record whose checksum matches but one of whose lines cannot be read is of no use: the store
// says so instead of taking what it could read.
TEST_P(ModsCliTest, ARecordWithALineThatCannotBeReadIsOfNoUse)
{
    ModFile("one", "fresh.txd", "a new dictionary");
    ASSERT_EQ(Install("one").exitCode, 0);
    std::string recordPath;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path()))
        if (item.path().filename() == "record")
            recordPath = item.path().string();
    ASSERT_FALSE(recordPath.empty());
    const std::string whole = ReadAll(recordPath);
    // The line that starts with `key` replaced by `line`; the checksum made again, as the store
    // makes it.
    auto withLine = [&](const std::string& key, const std::string& line) {
        std::string text = whole.substr(0, whole.rfind("sum "));
        std::size_t at = text.starts_with(key + " ") ? 0 : text.find("\n" + key + " ") + 1;
        std::size_t end = text.find('\n', at);
        text.replace(at, end - at, line);
        char sum[17];
        std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Xxh3::Of(text)));
        return text + "sum " + sum + "\n";
    };
    for (std::string text : {withLine("sequence", "sequence many"), withLine("change", "change entry x y zz - z -"),
                             withLine("sequence", "sequel 1"), withLine("dunvik-mod", "dunvik-mod 0")}) {
        SCOPED_TRACE(text);
        test::WriteAll(recordPath, text);
        test::ProcessResult list = Cli({"mods"});
        EXPECT_EQ(list.exitCode, 1);
        EXPECT_THAT(list.err, HasSubstr("devrait dire ce qu'un mod installé a changé, mais ne peut pas servir."));
    }
    // The record as it was is read again.
    test::WriteAll(recordPath, withLine("kind", "kind installed"));
    EXPECT_EQ(Cli({"mods"}).exitCode, 0);
}

// The record of an interrupted install or uninstall that cannot be read keeps the mods as they are.
TEST_P(ModsCliTest, ATransactionRecordThatCannotBeReadIsToldAndChangesNothing)
{
    ModFile("one", "fresh.txd", "a new dictionary");
    ASSERT_EQ(Install("one").exitCode, 0);
    std::string store;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path()))
        if (item.path().filename() == "record")
            store = item.path().parent_path().parent_path().string();
    ASSERT_FALSE(store.empty());
    test::WriteAll(store + "/transaction", "not a record");
    const Contents before = Now();
    for (std::vector<std::string> args : {std::vector<std::string>{"mods"}, {"uninstall", "one"}}) {
        test::ProcessResult refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 1) << args[0];
        EXPECT_THAT(refused.err, HasSubstr("/transaction devrait dire quelle installation ou désinstallation de mod a "
                                           "été interrompue, mais ne peut pas servir"))
            << args[0];
    }
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(ReadAll(store + "/transaction"), "not a record");
}

// The marker of a command that died before its transaction record names no transaction: the
// archive's next open removes it.
TEST_P(ModsCliTest, AMarkerThatNoTransactionNamesGoesAtTheNextOpen)
{
    test::TempDir outside;
    test::MakeGameArchive(root / "models/loose.img", {"x.dff"}, GetParam());
    test::MakeGameArchive(outside / "x.img", {"x.dff"}, GetParam());
    // Beside an archive the game loads, one it does not, and one of no game folder.
    for (std::string img : {root / "models/gta3.img", root / "models/loose.img", outside / "x.img"}) {
        const std::string marker =
            fs::path(img).parent_path().string() + "/." + fs::path(img).filename().string() + ".dunvik-shared";
        test::WriteAll(marker, "");
        test::ProcessResult list = test::RunProcess({DUNVIK_CLI, "list", img});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_FALSE(fs::exists(marker)) << img;
    }
}

TEST_P(ModsCliTest, AMatchingNameOfAnotherCaseIsReplacedAndTheCopyTheGameUsesIsChosen)
{
    // In San Andreas an archive named earlier wins over a later one, gta3.img over all.
    ModFile("cols", "ONLY.COL", "only a.img holds it");
    ModFile("cols", "Data/Handling.CFG", "new handling");
    test::ProcessResult install = Install("cols", {"--name=Collisions"});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.out, "Mod « Collisions » :\n"
                           "remplace l'entrée only.col de models/a.img\n"
                           "remplace le fichier data/handling.cfg\n"
                           "Mod installé.\n");
    EXPECT_EQ(ReadAll(root / "data/handling.cfg"), "new handling");
    EXPECT_FALSE(fs::exists(root / "Data"));
    EXPECT_THAT(Cli({"mods"}).out, HasSubstr("1. Collisions, installé le "));
}

// A mod's name is one line of the list and a folder of the store: a line break, which would forge
// lines of the list, a slash, or a name too long for the store's folder is refused by name before
// anything changes; a name with a blank and 38 accented letters fits.
TEST_P(ModsCliTest, ANameThatCannotNameAModIsRefusedBeforeAnythingChanges)
{
    ModFile("one", "ONLY.COL", "only a.img holds it");
    const Contents before = Now();
    std::string tooLong(100, 'a');
    for (int i = 0; i < 50; ++i)
        tooLong += "\xC3\xA9";  // 100 "é": 200 bytes
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"evil\n2. fake", "evil\\x0A2. fake"}, {"tab\there", "tab\\x09here"}, {"a/b", "a/b"}, {tooLong, tooLong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        test::ProcessResult install = Install("one", {"--name=" + c.name});
        EXPECT_EQ(install.exitCode, 1);
        EXPECT_EQ(install.out, "");
        EXPECT_EQ(install.err, "Le nom de mod « " + c.shown + " » ne convient pas.\n");
        EXPECT_TRUE(Now() == before) << "the game folder changed";
    }
    std::string accented = "Mod ";  // a blank and 38 "é": as long as the store's folders allow
    for (int i = 0; i < 38; ++i)
        accented += "\xC3\xA9";
    test::ProcessResult install = Install("one", {"--name=" + accented});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_THAT(Cli({"mods"}).out, HasSubstr("1. " + accented + ", installé le "));
}

TEST_P(ModsCliTest, TheGameFolderReachedThroughALinkHasTheSameMods)
{
    test::TempDir links;
    fs::create_directory_symlink(root.path(), links / "game");
    const Contents before = Now();
    ModFile("cars", "models/gta3.img/car.dff", "modded car");
    ASSERT_EQ(Install("cars").exitCode, 0);
    test::ProcessResult list = test::RunProcess({DUNVIK_CLI, "game", links / "game", "mods"});
    EXPECT_THAT(list.out, HasSubstr("1. cars, installé le ")) << list.err;
    test::ProcessResult uninstall = test::RunProcess({DUNVIK_CLI, "game", links / "game", "uninstall", "cars"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_EQ(Now(), before);
}

TEST_P(ModsCliTest, StackedModsComeOutInTheReverseOrderOnly)
{
    const Contents before = Now();
    ModFile("first", "models/gta3.img/car.dff", "first car");
    ModFile("first", "data/handling.cfg", "first handling");
    ModFile("second", "models/gta3.img/car.dff", "second car");
    ASSERT_EQ(Install("first").exitCode, 0);
    ASSERT_EQ(Install("second").exitCode, 0);
    const Contents both = Now();
    EXPECT_EQ(both.at("models/gta3.img:car.dff").substr(0, 10), "second car");

    for (std::vector<std::string> args :
         {std::vector<std::string>{"uninstall", "first"}, std::vector<std::string>{"uninstall", "first", "--force"}}) {
        test::ProcessResult refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_THAT(refused.err, HasSubstr("Le mod « second », installé après, change aussi « models/gta3.img : "
                                           "car.dff » : il faut le désinstaller d'abord."));
        EXPECT_EQ(Now(), both);
    }
    test::ProcessResult again = Install("second");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("Un mod nommé « second » est déjà installé dans ce dossier de jeu."));

    ASSERT_EQ(Cli({"uninstall", "second"}).exitCode, 0);
    EXPECT_EQ(Now().at("models/gta3.img:car.dff").substr(0, 9), "first car");
    EXPECT_EQ(Now().at("data/handling.cfg"), "first handling");
    ASSERT_EQ(Cli({"uninstall", "first"}).exitCode, 0);
    EXPECT_EQ(Now(), before);
    test::ProcessResult gone = Cli({"uninstall", "first"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_THAT(gone.err, HasSubstr("Aucun mod nommé « first » n'est installé dans ce dossier de jeu."));
}

TEST_P(ModsCliTest, WhatAnotherProgramChangedSinceIsLeftAloneUnlessForced)
{
    const Contents before = Now();
    for (const char* mod : {"kept", "forced"}) {
        ModFile(mod, "models/gta3.img/car.dff", "modded car");
        ModFile(mod, "data/handling.cfg", "modded handling");
        ModFile(mod, "data/added.txt", "added");
        ASSERT_EQ(Install(mod).exitCode, 0);
        test::WriteAll(root / "data/handling.cfg", "changed by hand");
        test::WriteAll(root / "data/added.txt", "changed by hand too");
        std::vector<std::string> args{"uninstall", mod};
        if (std::string(mod) == "forced")
            args.push_back("--force");
        test::ProcessResult uninstall = Cli(args);
        ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
        Contents now = Now();
        EXPECT_EQ(now.at("models/gta3.img:car.dff"), before.at("models/gta3.img:car.dff"));
        if (std::string(mod) == "kept") {
            EXPECT_EQ(uninstall.out,
                      "Laissé tel quel, changé depuis l'installation par un autre programme (--force le remet) : "
                      "data/added.txt\n"
                      "Laissé tel quel, changé depuis l'installation par un autre programme (--force le remet) : "
                      "data/handling.cfg\n"
                      "Mod désinstallé.\n");
            EXPECT_EQ(now.at("data/handling.cfg"), "changed by hand");
            EXPECT_EQ(now.at("data/added.txt"), "changed by hand too");
            test::WriteAll(root / "data/handling.cfg", before.at("data/handling.cfg"));
            fs::remove(root / "data/added.txt");
        } else {
            EXPECT_EQ(uninstall.out, "Mod désinstallé.\n");
            EXPECT_EQ(now, before);
        }
    }
}

struct Refusal {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // of the mod
    const char* text;
};

TEST_P(ModsCliTest, WhatCannotBeInstalledIsRefusedBeforeAnythingChanges)
{
    const Refusal refusals[] = {
        {"an archive the game does not load",
         {{"models/other.img/x.dff", "x"}},
         "n'est pas une archive que le jeu charge"},
        {"a loaded archive as a file",
         {{"models/GTA3.IMG", "x"}},
         "est une archive que le jeu charge (ou son répertoire)"},
        {"the directory of a loaded archive", {{"models/a.dir", "x"}}, "est une archive que le jeu charge"},
        {"a name outside Windows-1252", {{"data/\xe6\x97\xa5.txt", "x"}}, "ne s'écrit pas en Windows-1252"},
        {"a name too long", {{"models/gta3.img/a_name_much_too_long_to_fit.dff", "x"}}, "est trop long"},
        {"a folder the game folder lacks", {{"nowhere/x.txt", "x"}}, "n'existe pas dans le dossier du jeu"},
        {"an empty mod", {}, "ne contient aucun fichier"},
        {"two files to one place", {{"DATA/HANDLING.CFG", "x"}}, "Deux fichiers du mod vont au même endroit"},
    };
    const Contents before = Now();
    int n = 0;
    for (const Refusal& refusal : refusals) {
        std::string mod = "mod" + std::to_string(n++);
        fs::create_directories(mods / mod);
        for (const auto& [path, bytes] : refusal.files)
            ModFile(mod, path, bytes);
        ModFile(mod, "data/handling.cfg", "fine");
        if (refusal.files.empty())
            fs::remove_all(mods / (mod + "/data"));
        test::ProcessResult install = Install(mod);
        EXPECT_EQ(install.exitCode, 1) << refusal.label;
        EXPECT_THAT(install.err, HasSubstr(refusal.text)) << refusal.label;
        EXPECT_EQ(Now(), before) << refusal.label;
    }
    EXPECT_EQ(Cli({"mods"}).out, "Aucun mod n'est installé dans ce dossier de jeu.\n");
}

TEST_P(ModsCliTest, LinksAndTheWayOutOfTheGameFolderAreRefused)
{
    test::TempDir outside;
    test::WriteAll(outside / "victim.txt", "not the game's");
    const Contents before = Now();
    // A link in the mod, to a file or a folder.
    ModFile("file-link", "data/handling.cfg", "fine");
    fs::create_symlink(outside / "victim.txt", mods / "file-link/data/link.txt");
    ModFile("folder-link", "readme.txt", "fine");
    fs::create_directory_symlink(outside.path(), mods / "folder-link/data");
    // A folder of the game reached through a link that leads out of it.
    fs::create_directory_symlink(outside.path(), root / "escape");
    ModFile("escape", "escape/victim.txt", "overwritten");
    // Names the game folder holds twice but for their case.
    test::WriteGameFile(root.path(), "data/Twice.txt", "one");
    test::WriteGameFile(root.path(), "data/twice.txt", "two");
    ModFile("twice", "data/TWICE.TXT", "which one?");
    const Contents withTwice = Now();
    for (auto [mod, text] :
         {std::pair{"file-link", "est un lien"}, std::pair{"folder-link", "est un lien"},
          std::pair{"escape", "mènerait hors du dossier du jeu"},
          std::pair{"twice", "Plusieurs fichiers du dossier du jeu répondent à « data/TWICE.TXT »"}}) {
        test::ProcessResult install = Install(mod);
        EXPECT_EQ(install.exitCode, 1) << mod;
        EXPECT_THAT(install.err, HasSubstr(text)) << mod;
        EXPECT_EQ(Now(), withTwice) << mod;
    }
    EXPECT_EQ(ReadAll(outside / "victim.txt"), "not the game's");
    (void)before;
}

TEST_P(ModsCliTest, AFullDiskDuringTheInstallChangesNothing)
{
    // a.img grows past the limit when it is written anew, after gta3.img was: gta3.img goes back.
    test::TempDir big;
    test::WriteAll(big / "big.col", test::Pattern(300000, 3));
    ASSERT_EQ(test::RunProcess({DUNVIK_CLI, "add", root / "models/a.img", big / "big.col"}).exitCode, 0);
    ModFile("full", "models/gta3.img/car.dff", "modded car");
    ModFile("full", "models/gta3.img/new.dff", "new model");
    ModFile("full", "models/a.img/only.col", "modded collisions");
    ModFile("full", "data/handling.cfg", "modded handling");
    const Contents before = Now();
    test::ProcessOptions limited;
    limited.fileSizeLimit = 200000;
    test::ProcessResult install =
        test::RunProcess({DUNVIK_CLI, "game", root.path(), "install", mods / "full"}, limited);
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_THAT(install.err, HasSubstr("Disque plein"));
    EXPECT_EQ(Now(), before);
    // Full while the bytes that the mod replaces are saved: nothing is kept of them either.
    ModFile("big", "models/a.img/big.col", "smaller");
    install = test::RunProcess({DUNVIK_CLI, "game", root.path(), "install", mods / "big"}, limited);
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_THAT(install.err, HasSubstr("Disque plein"));
    EXPECT_EQ(Now(), before);
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path()))
        EXPECT_THAT(item.path().string(), Not(AnyOf(HasSubstr("full"), HasSubstr("big")))) << item.path();
    EXPECT_EQ(Cli({"mods"}).out, "Aucun mod n'est installé dans ce dossier de jeu.\n");
}

TEST_P(ModsCliTest, ARecordThatCannotBeVerifiedIsNeitherListedNorPlayedBack)
{
    ModFile("cars", "models/gta3.img/car.dff", "modded car");
    ASSERT_EQ(Install("cars").exitCode, 0);
    const Contents installed = Now();
    std::string record;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path()))
        if (item.path().filename() == "record")
            record = item.path().string();
    ASSERT_FALSE(record.empty());
    std::string text = ReadAll(record);
    test::WriteAll(record, text.substr(0, text.size() / 2));
    for (std::vector<std::string> args :
         {std::vector<std::string>{"mods"}, std::vector<std::string>{"uninstall", "cars"}}) {
        test::ProcessResult refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_THAT(refused.err,
                    HasSubstr(record + " devrait dire ce qu'un mod installé a changé, mais ne peut pas servir"));
    }
    // Whole but for one byte that its checksum does not match: of no use either.
    std::string changed = text;
    std::size_t digit = changed.find("sequence 1");
    ASSERT_NE(digit, std::string::npos);
    changed[digit + 9] = '2';
    test::WriteAll(record, changed);
    test::ProcessResult altered = Cli({"mods"});
    EXPECT_EQ(altered.exitCode, 1);
    EXPECT_THAT(altered.err, HasSubstr(record + " devrait dire ce qu'un mod installé a changé"));
    // A transaction record cut short is not played back: the mods stay as they are, named.
    test::WriteAll(record, text);
    std::string transaction = fs::path(record).parent_path().parent_path() / "transaction";
    test::WriteAll(transaction, text.substr(0, 40));
    test::ProcessResult refused = Cli({"uninstall", "cars"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr(transaction + " devrait dire quelle installation ou désinstallation"));
    EXPECT_EQ(Now(), installed);
}

TEST(SharedWorkTest, EachOpenHandsAMarkerOverAndWithoutASettlerTheArchiveIsRefused)
{
    test::TempDir root, data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    test::WriteGameFile(root.path(), "data/default.dat", "");
    test::WriteGameFile(root.path(), "data/gta3.dat", "");
    test::MakeGameArchive(root / "models/gta3.img", {"car.dff"});
    std::string marker = root / "models/.gta3.img.dunvik-shared";
    // Markers that no transaction names, left by commands that died before their record: each open
    // of the same program takes its own away.
    HandModWorkToTheirStore();
    for (int open = 0; open < 2; ++open) {
        test::WriteAll(marker, "");
        EXPECT_EQ(Archive::Open(root / "models/gta3.img").Count(), 1);
        EXPECT_FALSE(fs::exists(marker)) << open;
    }
    SetSharedWorkSettler({});
    test::WriteAll(marker, "");
    try {
        Archive::Open(root / "models/gta3.img");
        ADD_FAILURE() << "opened without its settler";
    } catch (const ArchiveError& error) {
        EXPECT_THAT(error.what(), HasSubstr("« dunvik-cli game » sur le dossier du jeu la termine ou l'annule"));
    }
    EXPECT_TRUE(fs::exists(marker));
    HandModWorkToTheirStore();
}

}  // namespace
}  // namespace dunvik
