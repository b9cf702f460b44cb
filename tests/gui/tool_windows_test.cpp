// The windows beside the main one (Aperçu, Vérifier l'archive, Dossier du jeu): Escape, a second
// call on a minimised one, where they open, and their places kept in the settings.
#include "gui/entry_list_model.h"
#include "gui/game_window.h"
#include "gui/preview_window.h"
#include "gui/verify_window.h"
#include "gui/window_helpers.h"
#include "support/game_folder_builder.h"
#include "support/window_harness.h"

#include <QMenuBar>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::ScriptedMain;

class ToolWindowTest : public test::MainWindowTest {
protected:
    struct Opener {
        const char* setting;
        std::function<QWidget*(ScriptedMain&)> open;
    };

    void SetUp() override
    {
        MainWindowTest::SetUp();
        KnownUser();
        test::WriteGameFile(work.path(), "Data/Default.dat", "");
        test::WriteGameFile(work.path(), "Data/GTA_VC.DAT", "");
        test::MakeGameArchive(work / "models/gta3.img", {"car.dff", "ped.txd"});
    }

    ScriptedMain& StartWithArchive()
    {
        ScriptedMain& main = Start({QString::fromStdString(work / "models/gta3.img")});
        main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
        return main;
    }

    std::vector<Opener> Openers()
    {
        return {{"Preview",
                 [](ScriptedMain& main) -> QWidget* {
                     main.miPreview->trigger();
                     return main.findChild<PreviewWindow*>();
                 }},
                {"Verify",
                 [](ScriptedMain& main) -> QWidget* {
                     main.miVerify->trigger();
                     return main.findChild<VerifyWindow*>();
                 }},
                {"GameFolder", [this](ScriptedMain& main) -> QWidget* {
                     main.folderChoices.push_back(work.path());
                     main.miGameFolder->trigger();
                     return main.findChild<GameWindow*>();
                 }}};
    }

    // The window the application takes for the active one: what the keyboard reaches.
    static bool Active(QWidget* window)
    {
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
    }

    static QRect MenusOnScreen(const QMainWindow& main)
    {
        const QMenuBar* bar = main.menuBar();
        return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    }
};

TEST_F(ToolWindowTest, EscapeClosesAndTheNextCallRestoresRaisesAndActivates)
{
    for (const Opener& opener : Openers()) {
        SCOPED_TRACE(opener.setting);
        ScriptedMain& main = StartWithArchive();
        QWidget* window = opener.open(main);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(Active(window));
        EXPECT_FALSE(window->frameGeometry().intersects(MenusOnScreen(main)));
        EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));

        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(Active(&main));

        opener.open(main);
        EXPECT_TRUE(Active(window));
        window->showMinimized();
        ASSERT_TRUE(window->isMinimized());
        EXPECT_EQ(opener.open(main), window);  // the same window, not a second one
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(Active(window));
    }
}

TEST_F(ToolWindowTest, PlacesAreRememberedFromOneRunToTheNext)
{
    for (const Opener& opener : Openers()) {
        SCOPED_TRACE(opener.setting);
        {
            ScriptedMain& main = StartWithArchive();
            QWidget* window = opener.open(main);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            window->resize(700, 450);
            window->move(20, 30);
            QTest::qWait(10);
            window->close();
            main.FormDestroy();
        }
        EXPECT_THAT(test::ReadAll(config / "Dunvik/HKEY_CURRENT_USER.reg"),
                    HasSubstr("\"" + std::string(opener.setting) + "Place\"=\"20,30,700,450\""));
        ScriptedMain& main = StartWithArchive();
        QWidget* window = opener.open(main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->pos(), QPoint(20, 30));
        EXPECT_EQ(window->size(), QSize(700, 450));
        window->close();
    }
    // A place no screen shows any more is not taken: the window opens beside the main window.
    test::WriteAll(config / "Dunvik/HKEY_CURRENT_USER.reg",
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n\"bWarningShown\"=dword:00000001\n"
                   "\"bShowSplash\"=dword:00000000\n\"bAssocIMG\"=dword:00000000\n"
                   "\"VerifyPlace\"=\"5000,5000,300,250\"\n");
    ScriptedMain& main = StartWithArchive();
    QWidget* window = Openers()[1].open(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window->pos()));
    EXPECT_FALSE(window->frameGeometry().intersects(MenusOnScreen(main)));
}

// A window whose contents need more than the size it asks for is placed by what they need, and no
// taller than the room below the menus: wider than the room beside the main window, it would
// otherwise grow off the screen's edge when shown, or run past its bottom.
TEST_F(ToolWindowTest, AWindowGrownByItsContentsStaysOnTheScreen)
{
    ScriptedMain& main = StartWithArchive();
    const QRect screen = main.screen()->availableGeometry();
    QWidget window(&main, Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    auto* contents = new QWidget;
    contents->setMinimumSize(screen.width() * 7 / 8, screen.height() / 3);
    layout->addWidget(contents);
    window.resize(screen.width() / 3, screen.height() * 3 / 4);
    std::map<std::string, WindowPlace, std::less<>> places;
    KeepAsToolWindow(&window, places, "Test");
    PresentToolWindow(&window, main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
    EXPECT_FALSE(window.frameGeometry().intersects(MenusOnScreen(main)));
}

TEST(PlaceBesideTest, BesideWhereThereIsRoomElseBelowTheMenus)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        QRect main;
        QSize outer;
        QPoint expected;
    } cases[] = {
        {{785, 400, 350, 254}, {560, 480}, {1143, 400}},  // room on the right
        {{1300, 400, 350, 254}, {560, 480}, {732, 400}},  // only on the left
        {{1300, 900, 350, 100}, {560, 480}, {732, 600}},  // kept on the screen's height
        {{770, 400, 350, 254}, {800, 480}, {1120, 430}},  // neither: the right edge, under the menus
        {{790, 400, 350, 254}, {800, 480}, {0, 430}},     // neither: the roomier left
        {{0, 0, 1920, 1080}, {800, 480}, {1120, 30}},     // a maximised main window
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBeside(c.main, c.main.top() + 22, c.outer, screen).topLeft(), c.expected)
            << c.main.x() << "," << c.main.y();
    EXPECT_EQ(PlaceBeside({785, 400, 350, 254}, 422, {560, 480}, screen).size(), QSize(560, 480));
    // Below the menus of a main window low on the screen: it takes the room left there.
    EXPECT_EQ(PlaceBeside({770, 700, 350, 254}, 722, {800, 480}, screen), QRect(1120, 730, 800, 350));
}

}  // namespace
}  // namespace dunvik
