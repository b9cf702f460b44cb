// The game folder window's check and comparison of the whole game, offscreen, on a San Andreas
// folder built here.
#include "gui/entry_list_model.h"
#include "gui/game_check_panel.h"
#include "gui/game_window.h"
#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"
#include "support/window_harness.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::StampSA;

class GameCheckPanelTest : public test::MainWindowTest {
protected:
    test::WholeGame game;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        KnownUser();
        game.files["data/default.dat"] = "IDE DATA\\DEFAULT.IDE\r\n";
        game.files["data/gta.dat"] = "IDE DATA\\MAPS\\TOWN.IDE\r\nIPL DATA\\MAPS\\TOWN.IPL\r\n";
        game.files["data/default.ide"] = "objs\r\n1, house, house, 1, 0\r\nend\r\n";
        game.files["data/maps/town.ide"] = "objs\r\n2, shed, house, 1, 0\r\n3, ghost, house, 1, 0\r\nend\r\n";
        game.files["data/maps/town.ipl"] = "inst\r\n1, house, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\nend\r\n";
        game.archives["models/gta3.img"] = {{"house.dff", test::ModelUsing({"wall"}, StampSA)},
                                            {"shed.dff", test::ModelUsing({"wall"}, StampSA)},
                                            {"house.txd", test::DictionaryHolding({"wall"}, StampSA)},
                                            {"town_stream0.ipl", test::BinaryPlacementOf({1, 77}, {})}};
        test::WriteWholeGame(work.path(), game, true);
    }

    GameCheckPanel& OpenPanel(test::ScriptedMain& main)
    {
        main.folderChoices.push_back(work.path());
        main.miGameFolder->trigger();
        auto* window = main.findChild<GameWindow*>();
        EXPECT_TRUE(window && window->isVisible());
        return *window->gameCheck;
    }

    static void Run(GameCheckPanel& panel, QPushButton* button)
    {
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_TRUE(panel.Busy());
        EXPECT_FALSE(panel.checkButton->isEnabled());
        EXPECT_TRUE(panel.cancelButton->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.Busy(); }, 10000));
    }

    static std::vector<std::string> Lines(const GameCheckPanel& panel)
    {
        std::vector<std::string> lines;
        for (int row = 0; row < panel.results->count(); ++row)
            lines.push_back(panel.results->item(row)->text().toStdString());
        return lines;
    }

    static void DoubleClick(GameCheckPanel& panel, int row)
    {
        ASSERT_LT(row, panel.results->count());
        emit panel.results->itemDoubleClicked(panel.results->item(row));
    }
};

TEST_F(GameCheckPanelTest, TheCheckListsTheFindingsAndADoubleClickLeadsToTheirEntryOrLine)
{
    test::ScriptedMain& main = Start();
    GameCheckPanel& panel = OpenPanel(main);
    Run(panel, panel.checkButton);
    EXPECT_EQ(panel.heading->text().toStdString(), "2 constat(s) :");
    std::vector<std::string> lines = Lines(panel);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("DATA/MAPS/TOWN.IDE, ligne 3 : le modèle « ghost » (ID 3)"));
    EXPECT_THAT(lines[1], HasSubstr("models/gta3.img, L'entrée #3 'town_stream0.ipl' : instance n° 2"));

    // The archive's finding opens the archive at its entry.
    DoubleClick(panel, 1);
    ASSERT_TRUE(main.editor.Loaded());
    EXPECT_EQ(main.editor.Opened().ImgFile(), work / "models/gta3.img");
    EXPECT_EQ(main.editor.GetFileIndex(main.lbDisplay->currentIndex().row()), 3);
    // The file's finding shows the file at its line.
    DoubleClick(panel, 0);
    ASSERT_TRUE(panel.fileView->isVisible());
    EXPECT_EQ(panel.fileView->textCursor().selectedText().toStdString(), "3, ghost, house, 1, 0");
    EXPECT_EQ(panel.heading->text().toStdString(), "DATA/MAPS/TOWN.IDE, ligne 3");
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(GameCheckPanelTest, TheStateIsSavedThenComparedAndASaveCanBeCancelled)
{
    test::ScriptedMain& main = Start();
    GameCheckPanel& panel = OpenPanel(main);
    Run(panel, panel.compareButton);
    EXPECT_THAT(panel.heading->text().toStdString(), HasSubstr("Aucun état enregistré de ce jeu"));

    // Cancelled at once, nothing is saved: the archive is large enough to be read for a while.
    game.archives["models/gta3.img"].push_back({"big.dff", std::string(std::size_t{96} << 20, '\x11')});
    test::WriteWholeGame(work.path(), game, true);
    panel.saveButton->click();
    panel.cancelButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.Busy(); }, 10000));
    EXPECT_EQ(panel.heading->text().toStdString(), "Annulé.");
    EXPECT_FALSE(std::filesystem::exists(data / "Dunvik/snapshots"));

    Run(panel, panel.saveButton);
    EXPECT_THAT(panel.heading->text().toStdString(), HasSubstr("État du jeu enregistré dans " + data.path()));
    Run(panel, panel.compareButton);
    EXPECT_THAT(panel.heading->text().toStdString(), HasSubstr("Rien n'a changé depuis l'état enregistré le "));

    test::WriteAll(work / "data/maps/town.ide", "objs\r\n2, shed, house, 1, 0\r\nend\r\n");
    EXPECT_TRUE(panel.compareButton->isEnabled());
    Run(panel, panel.compareButton);
    std::vector<std::string> lines = Lines(panel);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DATA/MAPS/TOWN.IDE : fichier modifié.");
    EXPECT_EQ(lines[1], "DATA/MAPS/TOWN.IDE, ligne 3 de l'état enregistré, retirée : 3, ghost, house, 1, 0");
    DoubleClick(panel, 0);
    EXPECT_TRUE(panel.fileView->isVisible());
    EXPECT_EQ(panel.fileView->toPlainText().toStdString(), "objs\n2, shed, house, 1, 0\nend\n");
    EXPECT_TRUE(main.errors.empty());
}

}  // namespace
}  // namespace dunvik
