// The game folder's window, opened offscreen on a Vice City folder built here.
#include "gui/game_window.h"
#include "support/game_folder_builder.h"
#include "support/window_harness.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::ReadAll;

class GameWindowTest : public test::MainWindowTest {
protected:
    const std::string ownData = "# mods\r\nCDIMAGE MODELS\\MOD.IMG\r\n";
    std::string dataPath = work / "Data/GTA_VC.DAT";

    void SetUp() override
    {
        MainWindowTest::SetUp();
        KnownUser();
        test::WriteGameFile(work.path(), "Data/Default.dat", "");
        test::WriteGameFile(work.path(), "Data/GTA_VC.DAT", ownData);
        // Two names are in two archives: car.dff in gta3.img and mod.img, ped.txd in gta3.img and
        // extra.img. No line names extra.img, so there is one conflict at first and two once it is
        // registered.
        test::MakeGameArchive(work / "models/gta3.img", {"car.dff", "ped.txd"});
        test::MakeGameArchive(work / "models/mod.img", {"CAR.DFF"}, true);
        test::MakeGameArchive(work / "models/extra.img", {"ped.txd"});
    }

    GameWindow& OpenGameFolder(test::ScriptedMain& main)
    {
        // Queued before the trigger, which asks for the folder and opens the window before it
        // returns.
        main.folderChoices.push_back(work.path());
        main.miGameFolder->trigger();
        auto* game = main.findChild<GameWindow*>();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference does not allow.
        EXPECT_TRUE(game && game->isVisible());
        return *game;
    }

    static std::vector<std::string> Column(const QTreeWidget& tree, int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < tree.topLevelItemCount(); ++row)
            texts.push_back(tree.topLevelItem(row)->text(column).toStdString());
        return texts;
    }
};

TEST_F(GameWindowTest, ShowsTheArchivesAndConflictsAndOpensOneOnADoubleClick)
{
    test::ScriptedMain& main = Start();
    GameWindow& game = OpenGameFolder(main);
    EXPECT_EQ(main.asked, std::vector<std::string>{"Dossier du jeu"});
    EXPECT_EQ(game.windowTitle().toStdString(), "Dossier du jeu - Vice City");
    // The archives the game loads, then the one of the folder it does not.
    EXPECT_EQ(Column(*game.archives, 0),
              (std::vector<std::string>{"models/gta3.img", "models/mod.img", "models/extra.img"}));
    EXPECT_EQ(Column(*game.archives, 1),
              (std::vector<std::string>{"intégrée au jeu", "Data/GTA_VC.DAT, ligne 2 : CDIMAGE MODELS\\MOD.IMG", ""}));
    EXPECT_EQ(Column(*game.archives, 4), (std::vector<std::string>{"présente", "présente", "non chargée"}));
    ASSERT_EQ(game.conflicts->count(), 1);
    EXPECT_THAT(game.conflicts->item(0)->text().toStdString(), HasSubstr("utiliser la copie de models/mod.img"));
    EXPECT_FALSE(game.registerButton->isEnabled());

    emit game.archives->itemDoubleClicked(game.archives->topLevelItem(1), 0);
    ASSERT_TRUE(main.editor.Loaded());
    EXPECT_EQ(main.editor.Opened().ImgFile(), work / "models/mod.img");
    // Nothing chosen: neither button can act.
    EXPECT_FALSE(game.registerButton->isEnabled());
    EXPECT_FALSE(game.unregisterButton->isEnabled());

    // The folder is remembered with the settings.
    EXPECT_EQ(main.Options.GameFolder, work.path());
    main.FormDestroy();
    EXPECT_THAT(ReadAll(config / "Dunvik/HKEY_CURRENT_USER.reg"), HasSubstr("\"GameFolder\"=\"" + work.path()));
}

TEST_F(GameWindowTest, RegistersAndRemovesTheOpenArchiveOnceConfirmed)
{
    test::ScriptedMain& main = Start({QString::fromStdString(work / "models/extra.img")});
    GameWindow& game = OpenGameFolder(main);
    main.confirmations = {Answer::No};
    game.registerButton->click();
    EXPECT_EQ(ReadAll(dataPath), ownData);

    main.confirmations = {Answer::Yes};
    game.registerButton->click();
    EXPECT_EQ(main.errors, std::vector<std::string>{});
    EXPECT_EQ(ReadAll(dataPath), ownData + "CDIMAGE models\\extra.img\r\n");
    EXPECT_EQ(Column(*game.archives, 0).back(), "models/extra.img");
    EXPECT_EQ(game.conflicts->count(), 2);
    EXPECT_THAT(main.asked.back(),
                HasSubstr("Inscrire l'archive " + work / "models/extra.img" + " dans Data/GTA_VC.DAT"));

    // The archive registered stays chosen, and can now be removed only.
    EXPECT_FALSE(game.registerButton->isEnabled());
    EXPECT_EQ(game.unregisterButton->text().toStdString(), "Retirer extra.img");
    EXPECT_EQ(game.unregisterButton->toolTip().toStdString(), "Retirer models/extra.img de Data/GTA_VC.DAT");
    main.confirmations = {Answer::Yes};
    game.unregisterButton->click();
    EXPECT_EQ(ReadAll(dataPath), ownData);
    EXPECT_EQ(Column(*game.archives, 4), (std::vector<std::string>{"présente", "présente", "non chargée"}));

    // Another program changes the data file while the window shows it: nothing is overwritten.
    std::string theirs = ownData + "CDIMAGE MODELS\\THEIRS.IMG\r\n";
    test::WriteAll(dataPath, theirs);
    main.confirmations = {Answer::Yes};
    game.registerButton->click();
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], HasSubstr("modifié par un autre programme"));
    EXPECT_EQ(ReadAll(dataPath), theirs);
    EXPECT_EQ(Column(*game.archives, 0)[2], "models/THEIRS.IMG");
}

TEST_F(GameWindowTest, ButtonsSayWhatTheyDoForTheChosenArchiveAndActOnlyWhenTheyCan)
{
    test::ScriptedMain& main = Start({QString::fromStdString(work / "models/extra.img")});
    GameWindow& game = OpenGameFolder(main);
    struct Case {
        int row;
        const char* registerText;
        bool registers;
        const char* unregisterText;
        bool unregisters;
    } cases[] = {
        // The open archive is chosen first.
        {2, "Inscrire extra.img", true, "Retirer l'archive choisie", false},
        {0, "Inscrire l'archive choisie", false, "Retirer l'archive choisie", false},  // built into the game
        {1, "Inscrire l'archive choisie", false, "Retirer mod.img", true},
    };
    for (const Case& c : cases) {
        if (&c != cases)
            game.archives->setCurrentItem(game.archives->topLevelItem(c.row));
        EXPECT_EQ(game.archives->indexOfTopLevelItem(game.archives->currentItem()), c.row);
        EXPECT_EQ(game.registerButton->text().toStdString(), c.registerText);
        EXPECT_EQ(game.registerButton->isEnabled(), c.registers);
        EXPECT_EQ(game.unregisterButton->text().toStdString(), c.unregisterText);
        EXPECT_EQ(game.unregisterButton->isEnabled(), c.unregisters);
    }

    // The row's own button registers the archive the game does not load.
    auto* add =
        qobject_cast<QPushButton*>(game.archives->itemWidget(game.archives->topLevelItem(2), GameWindow::ActionColumn));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), "Inscrire");
    main.confirmations = {Answer::Yes};
    add->click();
    EXPECT_EQ(ReadAll(dataPath), ownData + "CDIMAGE models\\extra.img\r\n");
    EXPECT_EQ(game.archives->itemWidget(game.archives->topLevelItem(2), GameWindow::ActionColumn), nullptr);

    // Every column is seen whole but the data file's line, which shows the rest in its tooltip.
    game.resize(560, 400);
    QTest::qWait(10);
    QHeaderView* header = game.archives->header();
    EXPECT_LE(header->sectionPosition(GameWindow::ActionColumn) + header->sectionSize(GameWindow::ActionColumn),
              game.archives->viewport()->width());
    for (int row = 0; row < game.archives->topLevelItemCount(); ++row) {
        QString state = game.archives->topLevelItem(row)->text(GameWindow::StateColumn);
        EXPECT_GE(header->sectionSize(GameWindow::StateColumn), game.archives->fontMetrics().horizontalAdvance(state))
            << state.toStdString();
    }
    EXPECT_EQ(game.archives->topLevelItem(1)->toolTip(GameWindow::OriginColumn).toStdString(),
              "Data/GTA_VC.DAT, ligne 2 : CDIMAGE MODELS\\MOD.IMG");
}

TEST_F(GameWindowTest, AMissingArchiveIsToldInTheWordsOfItsFormAndTheOpenArchiveStays)
{
    for (bool sanAndreas : {false, true}) {
        SCOPED_TRACE(sanAndreas);
        test::TempDir root;
        if (sanAndreas) {
            test::WriteGameFile(root.path(), "data/default.dat", "");
            test::WriteGameFile(root.path(), "data/gta.dat", "IMG MODELS\\GONE.IMG\r\n");
            test::MakeGameArchive(root / "models/gta3.img", {"a.dff"}, true);
            test::MakeGameArchive(root / "models/gta_int.img", {}, true);
            test::MakeGameArchive(root / "models/player.img", {}, true);
        } else {
            test::WriteGameFile(root.path(), "data/default.dat", "");
            test::WriteGameFile(root.path(), "data/gta_vc.dat", "CDIMAGE MODELS\\GONE.IMG\r\n");
            test::MakeGameArchive(root / "models/gta3.img", {"a.dff"});
        }
        test::ScriptedMain& main = Start({QString::fromStdString(work / "models/extra.img")});
        main.folderChoices.push_back(root.path());
        main.miGameFolder->trigger();
        auto* game = main.findChild<GameWindow*>();
        ASSERT_NE(game, nullptr);
        int last = game->archives->topLevelItemCount() - 1;
        ASSERT_EQ(game->archives->topLevelItem(last)->text(0), "models/GONE.IMG");
        emit game->archives->itemDoubleClicked(game->archives->topLevelItem(last), 0);
        ASSERT_EQ(main.errors.size(), 1u);
        EXPECT_EQ(main.errors[0],
                  sanAndreas
                      ? "L'archive models/GONE.IMG est introuvable : San Andreas attend ce fichier, une archive "
                        "d'un seul fichier qui commence par « VER2 »."
                      : "L'archive models/GONE.IMG est introuvable : Vice City attend ce fichier de données et, à "
                        "côté, son répertoire models/GONE.dir.");
        ASSERT_TRUE(main.editor.Loaded());
        EXPECT_EQ(main.editor.Opened().ImgFile(), work / "models/extra.img");
    }
}

// The window stays open beside the main one: an archive opened there meanwhile can be registered
// once the user comes back to it.
TEST_F(GameWindowTest, AnArchiveOpenedFromTheMainWindowCanBeRegisteredOnComingBack)
{
    test::ScriptedMain& main = Start();
    GameWindow& game = OpenGameFolder(main);
    EXPECT_FALSE(game.registerButton->isEnabled());
    EXPECT_FALSE(game.unregisterButton->isEnabled());
    // The user's click on a window: it becomes the application's active one.
    auto comeTo = [](QWidget& window) {
        window.activateWindow();
        return QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000);
    };

    ASSERT_TRUE(comeTo(main));
    main.fileChoices.push_back({work / "models/extra.img"});
    main.miOpen->trigger();
    ASSERT_TRUE(main.editor.Loaded());
    ASSERT_TRUE(comeTo(game));
    EXPECT_TRUE(game.registerButton->isEnabled());
    EXPECT_FALSE(game.unregisterButton->isEnabled());  // not registered: nothing to remove
    main.confirmations = {Answer::Yes};
    game.registerButton->click();
    EXPECT_EQ(ReadAll(dataPath), ownData + "CDIMAGE models\\extra.img\r\n");

    // Closed from the main window: nothing to register any more.
    ASSERT_TRUE(comeTo(main));
    main.editor.CloseArchive();
    ASSERT_TRUE(comeTo(game));
    EXPECT_FALSE(game.registerButton->isEnabled());
    EXPECT_EQ(main.errors, std::vector<std::string>{});
}

TEST_F(GameWindowTest, InstallsAModFromAFolderAndUninstallsTheChosenOneEachOnceConfirmed)
{
    test::TempDir mod;
    test::WriteGameFile(mod.path(), "models/gta3.img/car.dff", "modded car");
    test::WriteGameFile(mod.path(), "Data/handling.cfg", "new handling");
    const std::string before = ReadAll(work / "models/gta3.img");
    test::ScriptedMain& main = Start();
    GameWindow& game = OpenGameFolder(main);
    EXPECT_EQ(game.mods->count(), 0);
    EXPECT_FALSE(game.uninstallButton->isEnabled());

    // Declined, then cancelled: nothing changes.
    main.folderChoices = {mod.path()};
    main.confirmations = {Answer::No};
    game.installButton->click();
    EXPECT_EQ(main.errors, std::vector<std::string>{});
    EXPECT_THAT(main.asked.back(),
                HasSubstr("Installer le mod « " + std::filesystem::path(mod.path()).filename().string() +
                          " » ? Il\nremplacerait l'entrée car.dff de models/gta3.img\n"
                          "ajouterait le fichier Data/handling.cfg"));
    main.folderChoices = {std::nullopt};
    game.installButton->click();
    EXPECT_EQ(ReadAll(work / "models/gta3.img"), before);
    EXPECT_FALSE(std::filesystem::exists(work / "Data/handling.cfg"));
    EXPECT_EQ(game.mods->count(), 0);

    main.folderChoices = {mod.path()};
    main.confirmations = {Answer::Yes};
    game.installButton->click();
    EXPECT_EQ(main.errors, std::vector<std::string>{});
    EXPECT_EQ(ReadAll(work / "Data/handling.cfg"), "new handling");
    ASSERT_EQ(game.mods->count(), 1);
    EXPECT_THAT(game.mods->item(0)->text().toStdString(), HasSubstr(", installé le "));
    EXPECT_THAT(game.mods->item(0)->text().toStdString(), HasSubstr(" : 2 changements"));
    EXPECT_THAT(game.mods->item(0)->toolTip().toStdString(), HasSubstr("remplace l'entrée car.dff de models/gta3.img"));

    game.mods->setCurrentRow(0);
    ASSERT_TRUE(game.uninstallButton->isEnabled());
    main.confirmations = {Answer::No};
    game.uninstallButton->click();
    EXPECT_EQ(ReadAll(work / "Data/handling.cfg"), "new handling");
    EXPECT_THAT(main.asked.back(), HasSubstr("Désinstaller le mod « "));
    game.mods->setCurrentRow(0);
    main.confirmations = {Answer::Yes};
    game.uninstallButton->click();
    EXPECT_EQ(main.errors, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(work / "Data/handling.cfg"));
    EXPECT_EQ(game.mods->count(), 0);
    EXPECT_FALSE(game.uninstallButton->isEnabled());
}

TEST_F(GameWindowTest, AFolderOfNoGameIsRefusedInFrench)
{
    test::ScriptedMain& main = Start();
    // This folder lies inside the game's, but the chosen folder itself must hold the data files:
    // there is no search upwards, unlike GameFolderAround.
    main.folderChoices.push_back(work / "models");
    main.miGameFolder->trigger();
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], HasSubstr("n'est pas celui d'un jeu reconnu"));
    EXPECT_EQ(main.findChild<GameWindow*>(), nullptr);
    // A refused folder is not remembered in the settings.
    EXPECT_EQ(main.Options.GameFolder, "");
}

// A game that loads all the archives it can takes no more: neither button nor row registers one.
TEST_F(GameWindowTest, NothingIsOfferedForRegistrationPastTheGamesLimit)
{
    std::string lines;
    for (int i = 1; i <= 7; ++i) {
        test::MakeGameArchive(work / ("models/m" + std::to_string(i) + ".img"), {"x" + std::to_string(i) + ".dff"});
        lines += "CDIMAGE MODELS\\M" + std::to_string(i) + ".IMG\r\n";
    }
    test::WriteAll(dataPath, lines);  // with gta3.img, the 8 Vice City loads at most
    test::ScriptedMain& main = Start({QString::fromStdString(work / "models/extra.img")});
    GameWindow& game = OpenGameFolder(main);
    QTreeWidgetItem* extra = game.archives->findItems("models/extra.img", Qt::MatchExactly).value(0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(game.archives->currentItem(), extra);
    EXPECT_FALSE(game.registerButton->isEnabled());
    auto* add = qobject_cast<QPushButton*>(game.archives->itemWidget(extra, GameWindow::ActionColumn));
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());

    // One line fewer, and the archive can be registered.
    test::WriteAll(dataPath, lines.substr(0, lines.rfind("CDIMAGE")));
    game.reloadButton->click();
    EXPECT_TRUE(game.registerButton->isEnabled());
}

}  // namespace
}  // namespace dunvik
