#include "build_config.h"
#include "gui/archive_watcher.h"
#include "gui/dialogs.h"
#include "gui/entry_list_model.h"
#include "gui/unitAbout.h"
#include "gui/unitMain.h"
#include "gui/unitOptions.h"
#include "gui/unitSplash.h"
#include "gui/window_helpers.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>
#include <chrono>
#include <deque>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;

using test::CentredOnScreen;
using test::DropOn;
using test::MainWindowTest;
using test::IsMessageBox;
using test::ModalAnswerer;
using test::ScriptedMain;

TEST_F(MainWindowTest, StartWithoutArchive)
{
    KnownUser();
    // The path names no file. The window starts as if none had been given: plain title, ready text
    // and no error.
    ScriptedMain& main = Start({(work / "missing.img").c_str()});
    EXPECT_EQ(main.windowTitle().toStdString(), std::string("Dunvik - ") + PublisherLabel);
    EXPECT_EQ(main.statusPanel0->text(), "Dunvik " DUNVIK_VERSION " prêt.");
    EXPECT_TRUE(main.errors.empty());
    EXPECT_EQ(main.width(), 350);
    EXPECT_EQ(main.minimumHeight(), 225);
}

// KnownUser() is not called here, so the start counts as the user's first and brings the warning
// as well as the error.
TEST_F(MainWindowTest, FirstStartWarnsAndReportsAMissingDirBeforeTheWindowShows)
{
    // There is no DIR file beside this image, which is what makes opening it fail.
    test::WriteAll(work / "lonely.img", "");
    ScriptedMain& main = Start({(work / "lonely.img").c_str()});
    ASSERT_EQ(main.warnings.size(), 1u);
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], ::testing::StartsWith("Impossibler de trouver le fichier DIR!"));
    // One value for each of the two boxes: both were raised while the window was still hidden.
    EXPECT_THAT(main.visibleWhenAsked, ElementsAre(false, false));
    EXPECT_TRUE(main.Options.ShowSplash);
}

TEST_F(MainWindowTest, MenuRulesFollowTheArchiveAndTheSelection)
{
    KnownUser();
    Start();
    // The three flags stand for three groups of items: add for those that need an open archive,
    // extract for those that need at least one selected row, replace for those that need exactly
    // one. Two rows therefore allow extracting but not replacing.
    struct Case {
        int entries;  // -1: no archive
        std::vector<int> selected;
        bool add, extract, replace;
    } cases[] = {{-1, {}, false, false, false},
                 {3, {}, true, false, false},
                 {3, {0, 1}, true, true, false},
                 {3, {2}, true, true, true}};
    for (const Case& c : cases) {
        if (c.entries < 0)
            window->editor.CloseArchive();
        else
            window->editor.DoOpenArchive(Archive(c.entries));
        // Each case begins with no row selected, so that only the rows listed in the case count.
        window->editor.lbDisplay.DeselectAll();
        for (int row : c.selected)
            window->editor.lbDisplay.Select(row);
        ScriptedMain& w = *window;
        // The rules run as a menu opens. All four menus are told so before any item is read,
        // otherwise the items would still show the state of the case before.
        emit w.miCommands->aboutToShow();
        emit w.miFile->aboutToShow();
        emit w.miEdit->aboutToShow();
        emit w.miTools->aboutToShow();
        bool loaded = c.entries >= 0;
        EXPECT_EQ(Enabled(w.miAdd), c.add);
        EXPECT_EQ(Enabled(w.miRebuild), c.add);
        for (QAction* item : {w.miExtract, w.miDelete, w.miPMExtract, w.miPMDelete})
            EXPECT_EQ(Enabled(item), c.extract) << item->objectName().toStdString();
        for (QAction* item : {w.miReplace, w.miRename, w.miPMReplace, w.miPMRename})
            EXPECT_EQ(Enabled(item), c.replace) << item->objectName().toStdString();
        // These three depend on the archive alone: they are enabled with an empty selection too.
        EXPECT_EQ(Enabled(w.miClose), loaded);
        EXPECT_EQ(Enabled(w.miFind), loaded);
        EXPECT_EQ(Enabled(w.miSort->menuAction()), loaded);
        EXPECT_TRUE(Enabled(w.miOpen) && Enabled(w.miOptions) && Enabled(w.miAbout));
    }
    // The pop-up menu runs the commands' rule too, on the selection as it stands.
    Select({0});
    emit window->pmMenu->aboutToShow();
    EXPECT_TRUE(Enabled(window->miPMRename));
    // The option is changed directly, without the menu item. The check mark has to follow it when
    // the menu next opens.
    window->Options.SortType = SortOrder::Name;
    emit window->miTools->aboutToShow();
    EXPECT_TRUE(window->miSortName->isChecked());
    EXPECT_FALSE(window->miSortOffset->isChecked());
}

TEST_F(MainWindowTest, ShortcutsActOnlyWhenTheirItemIsEnabled)
{
    KnownUser();
    {
        // Every item starts enabled: only the rule, run before the key acts, disables "Ajouter".
        ScriptedMain& empty = Start();
        ASSERT_TRUE(empty.miAdd->isEnabled());
        QTest::keyClick(&empty, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(empty.asked.empty());
    }
    ScriptedMain& main = Start({Archive(3).c_str()});
    Select({});
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier);  // no selection
    // F4 renames, which takes exactly one row, so with two selected it must not ask for a name.
    Select({0, 1});
    QTest::keyClick(&main, Qt::Key_F4);  // two rows
    // Working(true) puts the window in the state it has during a command. One row is then
    // selected, so that nothing but the busy state can hold Ctrl+R back.
    main.Working(true);
    Select({1});
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);  // busy
    main.Working(false);
    EXPECT_TRUE(main.asked.empty());

    // An empty choice ends the command after its question. The same key on the same row now gets
    // through, which shows that the silence above came from the busy state.
    main.fileChoices.push_back({});
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);
    EXPECT_THAT(main.asked, ElementsAre("Remplacement..."));
    main.editor.CloseArchive();
    QTest::keyClick(&main, Qt::Key_Delete);
    // Still the one question from before: Del asked nothing once the archive was closed.
    EXPECT_EQ(main.asked.size(), 1u);
}

TEST_F(MainWindowTest, ACommandFromItsMenuAndTheErrorBoxLeaveTheWindowUsable)
{
    KnownUser();
    std::string img = Archive(3);
    ScriptedMain& main = Start({img.c_str()});
    std::filesystem::create_directory(work / "out");
    Select({0, 2});
    emit main.miCommands->aboutToShow();
    main.folderChoices.push_back(work / "out");
    main.miExtract->trigger();
    EXPECT_TRUE(std::filesystem::exists(work / "out/entry2.txd"));
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) extrait.");
    EXPECT_EQ(main.statusPanel1->text(), "3 fichiers");
    EXPECT_TRUE(main.lbDisplay->hasFocus());  // the keyboard is the list's again

    std::filesystem::permissions(work / "out/entry0.txd", std::filesystem::perms::owner_read);
    main.folderChoices.push_back(work / "out");
    ModalAnswerer box(Qt::Key_Enter);
    main.miExtract->trigger();
    EXPECT_EQ(box.text, "Accès au fichier refusé.");
    EXPECT_EQ(box.title, "Dunvik - " + QString(PublisherLabel));  // the application title, set at start
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_TRUE(main.miCommands->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, TheRealConfirmationBoxAnswers)
{
    KnownUser();
    ScriptedMain& main = Start();
    for (auto [key, answer] : {std::pair{Qt::Key_Return, Answer::Yes}, std::pair{Qt::Key_Escape, Answer::No}}) {
        ModalAnswerer box(key);
        // The qualified call goes past ScriptedMain's own Confirm, which answers from the queue,
        // and shows the real box. Return gives Yes and Escape gives No.
        EXPECT_EQ(main.TfmMain::Confirm("Continuer?"), answer);
        EXPECT_EQ(box.title, "Confirmation");
        EXPECT_TRUE(box.centred);
    }
}

TEST_F(MainWindowTest, FindDialogKeepsTheWindowBusyThenSearches)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(12).c_str()});
    main.Options.LastFindStr = "old";
    QTest::keyClick(&main, Qt::Key_F2);
    // The key press returns with the dialog still open, so it does not block its caller. That is
    // why the window has to disable its list and menus itself until the search is over.
    auto* dialog = main.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("findField");
    EXPECT_EQ(field->text(), "old");
    EXPECT_FALSE(main.lbDisplay->isEnabled());
    EXPECT_FALSE(main.miEdit->menuAction()->isEnabled());
    field->setText("ENTRY1");
    dialog->findChild<QPushButton*>("findButton")->click();
    QApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_EQ(main.Options.LastFindStr, "ENTRY1");
    // Rows 0 to 11 hold entry0.txd to entry11.txd. The first name containing the typed text,
    // whatever its case, is row 1; F3 goes on below it and skips entry2 to entry9, so it stops at
    // row 10.
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{1});
    QTest::keyClick(&main, Qt::Key_F3);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{10});
    // The view must agree with the editor: the earlier match is deselected, which leaves one row
    // highlighted and not two.
    EXPECT_EQ(main.lbDisplay->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(main.statusPanel0->text(), "Recherche trouvée.");
}

TEST_F(MainWindowTest, SplashShowsTheMainWindowWhenItsTimeIsUp)
{
    KnownUser();
    TfmMain main;
    // Long enough that a loaded machine still checks the hidden window before the time is up.
    auto* splash = new TfmSplash(&main, 1000);
    // The splash destroys itself. A QPointer turns null when that happens, whereas the plain
    // pointer must not be used after the wait below.
    QPointer<TfmSplash> alive(splash);
    EXPECT_EQ(splash->size(), QSize(258, 130));
    EXPECT_EQ(splash->imgSplash->pos(), QPoint(1, 1));
    EXPECT_FALSE(main.isVisible());
    // The limit is five times the splash's 1000 ms, but the wait ends as soon as the window
    // appears, so a fast machine does not lose the time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
    // Nobody hands the window the keyboard but itself: a shortcut works at once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(main.lbDisplay->hasFocus());
}

TEST_F(MainWindowTest, ColumnsAreDrawnUnderTheirHeadings)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(2).c_str()});
    Select({});
    QImage image = main.lbDisplay->viewport()->grab().toImage();
    // A point close to the right edge of the first row, clear of the three columns, gives the
    // colour against which every other pixel is compared.
    QColor background = image.pixelColor(image.width() - 5, 3);
    std::vector<int> starts;
    bool inText = false;
    int gap = 0;
    // Scans the row from left to right. A column starts at the first inked x after more than 12
    // blank ones, so the narrow gaps inside a text do not split it. With ink up to 60 and again
    // from 185, the gap reaches 124 and 185 is recorded as a start.
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 16; y < 32; ++y)  // the second row: the first carries the focus frame
            ink = ink || image.pixelColor(x, y) != background;
        if (ink && !inText && (starts.empty() || gap > 12))
            starts.push_back(x);
        gap = ink ? 0 : gap + 1;
        inText = ink;
    }
    ASSERT_GE(starts.size(), 3u);
    // The starts are counted from the viewport's left edge, while the headings' positions belong
    // to the central widget, so the viewport's origin is added. The tolerance of 2 pixels allows
    // for a glyph that does not begin exactly at its column.
    QPoint origin = main.lbDisplay->viewport()->mapTo(main.centralWidget(), QPoint(0, 0));
    EXPECT_NEAR(origin.x() + starts[0], 10, 2);
    EXPECT_NEAR(origin.x() + starts[1], 185, 2);
    EXPECT_NEAR(origin.x() + starts[2], 260, 2);
}

TEST_F(MainWindowTest, ANameWithAMarkerStaysWholeInItsColumn)
{
    KnownUser();
    ArchiveBuilder builder;
    // A slash, a question mark and a percent sign must pass through to the name column as plain
    // text, without shifting the offset or the size.
    builder.Add("a/b", 1).Add("a?b", 2).Add("100%.txt", 1);
    ScriptedMain& main = Start({builder.Write(work.path()).c_str()});
    // The cast gives null for a model of another type, and the assertion then stops the test
    // before Columns() is called.
    const auto* model = dynamic_cast<const EntryListModel*>(main.lbDisplay->model());
    ASSERT_NE(model, nullptr);
    // Offsets are bytes in hexadecimal and sizes are whole sectors of 2 ko. The entries take 1, 2
    // and 1 sectors, so the second starts at 2048, which is 800, and the third at 3 * 2048 = 6144,
    // which is 1800.
    struct Case {
        const char* name;
        const char* offset;
        const char* size;
    } cases[] = {{"a/b", "00000000", "2 ko"}, {"a?b", "00000800", "4 ko"}, {"100%.txt", "00001800", "2 ko"}};
    for (int row = 0; row < 3; ++row) {
        RowColumns columns = model->Columns(row);
        EXPECT_EQ(columns.name, cases[row].name);
        EXPECT_EQ(columns.offset, cases[row].offset);
        EXPECT_EQ(columns.size, cases[row].size);
    }
}

TEST_F(MainWindowTest, ALongNameIsCutToItsColumnAndShownWholeInATooltip)
{
    KnownUser();
    // Twenty-four of a very wide letter are more than the name column can show, so the name has to
    // be cut when drawn.
    const std::string wide(24, 'W');
    ArchiveBuilder builder;
    builder.Add("short", 1).Add(wide, 1);
    ScriptedMain& main = Start({builder.Write(work.path()).c_str()});
    Select({});
    QImage image = main.lbDisplay->viewport()->grab().toImage();
    QColor background = image.pixelColor(image.width() - 5, 3);
    // The strip just before the offset column stays clear: the name ends with "…" before it.
    for (int x = EntryRowDelegate::OffsetX - 3; x < EntryRowDelegate::OffsetX; ++x)
        for (int y = 16; y < 32; ++y)
            ASSERT_EQ(image.pixelColor(x, y), background) << x << "," << y;
    EXPECT_TRUE(EntryRowDelegate::ShownName(QString::fromStdString(wide), main.lbDisplay->font()).endsWith("…"));

    auto tooltipAt = [&](int row) {
        QRect rect = main.lbDisplay->visualRect(main.lbDisplay->model()->index(row, 0));
        QPoint at = rect.topLeft() + QPoint(20, 4);
        // The help event is what Qt sends when the pointer rests. Sending it to the viewport, with
        // both the local and the global position, runs the tooltip code without waiting.
        QHelpEvent help(QEvent::ToolTip, at, main.lbDisplay->viewport()->mapToGlobal(at));
        QApplication::sendEvent(main.lbDisplay->viewport(), &help);
        // An empty string stands for no tooltip, so both rows can be checked with one comparison.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name is asked first: a tooltip left up by the long one could still be visible and
    // be taken for this row's.
    EXPECT_EQ(tooltipAt(0), QString());
    EXPECT_EQ(tooltipAt(1), QString::fromStdString(wide));
}

TEST_F(MainWindowTest, OptionsDialogLayout)
{
    TfmOptions dialog(true, false, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.size(), QSize(170, 137));
    EXPECT_EQ(dialog.gbGeneral->title(), " Général ");
    EXPECT_EQ(dialog.gbFileAssociation->geometry(), QRect(8, 56, 154, 41));
    EXPECT_EQ(dialog.bnOk->text(), "Oki");
    EXPECT_TRUE(dialog.cbShowSplash->isChecked());
    EXPECT_FALSE(dialog.cbFileAssocIMG->isChecked());
    // QDialog sends Return to its default button. With neither button as default, Return on a
    // check box cannot close the dialog by accident.
    EXPECT_FALSE(dialog.bnOk->isDefault() || dialog.bnCancel->isDefault());
    EXPECT_EQ(dialog.bnOk->nextInFocusChain(), dialog.bnCancel);
    dialog.show();
    // A QDialog closes on Escape unless it is told otherwise; this one has to stay open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.cbShowSplash->setFocus();
    QTest::keyClick(dialog.cbShowSplash, Qt::Key_Return);  // no default button: nothing
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MainWindowTest, EnterPressesTheFocusedOptionsButton)
{
    KnownUser();
    ScriptedMain& main = Start();
    // Qt tells Return from the keypad's Enter, so both keys are tried, one on each button. A new
    // dialog is built for each pass because the key closes the first.
    for (auto [ok, key] : {std::pair{true, Qt::Key_Return}, std::pair{false, Qt::Key_Enter}}) {
        TfmOptions dialog(true, false, &main);
        EXPECT_EQ(dialog.font(), main.font());
        dialog.show();
        QPushButton* button = ok ? dialog.bnOk : dialog.bnCancel;
        button->setFocus();
        QTest::keyClick(button, key);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(MainWindowTest, AboutLinksAndHelp)
{
    std::vector<QUrl> opened;
    OpenInBrowser = [&](const QUrl& url) { opened.push_back(url); };
    TfmAbout about(QFont{});
    EXPECT_EQ(about.windowTitle(), "Dunvik v" DUNVIK_VERSION " - A propos");
    EXPECT_EQ(about.lblAbout->text().split('\n').size(), 7);
    EXPECT_EQ(about.lblAbout->text().split('\n')[4], "");
    // The three games it edits are named, each credits line whole in the label, in the main
    // window's font as the window shows the box.
    EXPECT_THAT(about.lblAbout->text().toStdString(), ::testing::HasSubstr("San Andreas"));
    {
        KnownUser();
        ScriptedMain& shown = Start();
        TfmAbout inWindow(shown.font());
        for (const QString& line : inWindow.lblAbout->text().split('\n'))
            EXPECT_LE(QFontMetrics(inWindow.lblAbout->font()).horizontalAdvance(line),
                      inWindow.lblAbout->contentsRect().width())
                << line.toStdString();
        window.reset();
    }
    QTest::mouseClick(about.lblURL2, Qt::LeftButton);
    QTest::mouseClick(about.lblURL, Qt::LeftButton);
    EXPECT_THAT(opened, ElementsAre(QUrl(PublisherUrl), QUrl(TranslatorUrl)));

    KnownUser();
    ScriptedMain& main = Start();
    {
        // The box takes the main window's font, in which its links' texts fit their labels.
        ModalAnswerer box(Qt::Key_Escape, [&](QWidget* modal) {
            auto* shown = qobject_cast<TfmAbout*>(modal);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->font(), main.font());
            for (QLabel* link : {shown->lblURL, shown->lblURL2}) {
                QRect needed = QFontMetrics(link->font()).boundingRect(link->text());
                EXPECT_LE(needed.width(), link->contentsRect().width()) << link->text().toStdString();
                EXPECT_LE(QFontMetrics(link->font()).height(), link->contentsRect().height());
            }
        });
        main.miAboutClick();
        EXPECT_EQ(box.title, "Dunvik v" DUNVIK_VERSION " - A propos");
    }
    opened.clear();
    {
        ModalAnswerer box(Qt::Key_Escape);
        main.miDoHelpClick();
        EXPECT_EQ(box.title, "Information");
    }
    EXPECT_TRUE(opened.empty());
    ModalAnswerer yes(Qt::Key_Return);
    main.miDoHelpClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ProgramFolder() + "LisezMoi.html"));
    OpenInBrowser = [](const QUrl&) {};
}

TEST_F(MainWindowTest, EscapeInTheFindDialogLeavesTheWindowUsable)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(12).c_str()});
    main.Options.LastFindStr = "entry1";
    auto openFind = [&] {
        QTest::keyClick(&main, Qt::Key_F2);
        // A dialog closed earlier may still be among the window's children until it is destroyed,
        // so only the visible one is returned.
        for (auto* dialog : main.findChildren<FindDialog*>())
            if (dialog->isVisible())
                return dialog;
        // ASSERT macros need a function that returns void. The lambda records the failure and
        // returns null instead, and the caller's ASSERT_NE ends the test.
        ADD_FAILURE() << "no find dialog";
        return static_cast<FindDialog*>(nullptr);
    };
    // Keys go to the active window, as the user's would.
    auto activate = [](QWidget* window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    QPointer<FindDialog> dialog = openFind();  // released once closed
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(main.lbDisplay->isEnabled());
    ASSERT_TRUE(activate(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QApplication::processEvents();
    // Both outcomes are right: the closed dialog may be destroyed already or only hidden, and the
    // QPointer can be read in either case.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_TRUE(main.miEdit->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Closing the dialog with Escape keeps the text of the last search, which F3 goes on to use.
    EXPECT_EQ(main.Options.LastFindStr, "entry1");

    // F3 twice moves down to entry10; a new search starts from the top all the same.
    ASSERT_TRUE(activate(&main));
    QTest::keyClick(&main, Qt::Key_F3);
    QTest::keyClick(&main, Qt::Key_F3);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{10});
    dialog = openFind();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(activate(dialog));
    auto* field = dialog->findChild<QLineEdit*>("findField");
    QTest::keyClicks(field, "entry0");  // replaces the earlier text, which opens selected
    EXPECT_EQ(field->text(), "entry0");
    dialog->findChild<QPushButton*>("findButton")->click();
    QApplication::processEvents();
    // Row 0 lies above row 10, the match found by F3, so a search that only went on downwards
    // could not have reached it.
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(main.statusPanel0->text(), "Recherche trouvée.");
}

// The rows the user picks with the mouse are the rows a command acts on, and a selection the
// program makes is the one the list shows.
TEST_F(MainWindowTest, TheListsSelectionIsTheCommandsSelection)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(6).c_str()});
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QRect rect = main.lbDisplay->visualRect(main.lbDisplay->model()->index(row, 0));
        QTest::mouseClick(main.lbDisplay->viewport(), Qt::LeftButton, modifiers, rect.center());
    };
    click(4, {});
    click(0, Qt::ControlModifier);
    click(2, Qt::ShiftModifier);  // a run made after the row below it
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(main.editor.lbDisplay.Current(), 2);
    EXPECT_EQ(main.statusPanel1->text(), "6 fichiers (4)");
    click(1, Qt::ControlModifier);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(main.statusPanel1->text(), "6 fichiers (3)");

    main.confirmations = {Answer::Yes};
    main.editor.DeleteFiles();
    std::vector<std::string> names;
    for (const TDirEntry& entry : ToRecords(main.editor.Opened().Entries()))
        names.emplace_back(EntryName(entry));
    EXPECT_EQ(names, (std::vector<std::string>{"entry1.txd", "entry3.txd", "entry5.txd"}));

    main.miSelectAll->trigger();
    EXPECT_EQ(main.lbDisplay->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(main.statusPanel1->text(), "3 fichiers (3)");

    // The focused last row deleted while the window is in the background: the focus goes back to
    // the first row, and the keyboard to the list once the window is active again.
    click(2, {});
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    main.confirmations = {Answer::Yes};
    main.editor.DeleteFiles();
    ASSERT_EQ(main.editor.Opened().Count(), 2);
    EXPECT_EQ(main.lbDisplay->currentIndex().row(), 0);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(main.lbDisplay->hasFocus());
    QTest::keyClick(main.lbDisplay, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), (std::vector<int>{0, 1}));
}

TEST_F(MainWindowTest, ARightClickKeepsTheSelection)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(4).c_str()});
    Select({0, 1});
    QRect row = main.lbDisplay->visualRect(main.lbDisplay->model()->index(3, 0));
    // Row 3 is outside the selection, which is the case where a click would normally select the
    // clicked row and lose the others. The commands of the pop-up menu would then act on row 3
    // alone.
    QTest::mousePress(main.lbDisplay->viewport(), Qt::RightButton, {}, row.center());
    QTest::mouseRelease(main.lbDisplay->viewport(), Qt::RightButton, {}, row.center());
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), (std::vector<int>{0, 1}));
    // The view is checked as well as the editor, since the two could differ after a click.
    EXPECT_EQ(main.lbDisplay->selectionModel()->selectedRows().size(), 2);
}

TEST_F(MainWindowTest, WindowsAreCentredByTheirOuterSize)
{
    KnownUser();
    {
        // A box shown while the main window is still hidden, as at a first start; then a window
        // manager that places it where it likes as it maps it, its corner at the screen's centre.
        TfmMain hidden;
        bool centredAgain = false;
        ModalAnswerer box(Qt::Key_Return, [&](QWidget* modal) {
            QSize screen = QGuiApplication::primaryScreen()->geometry().size();
            // On a screen of 800 by 600 this puts the corner at 400, 300, so the box lies too low
            // and too far right. It has one second to move itself back to the centre.
            modal->move(screen.width() / 2, screen.height() / 2);
            centredAgain = QTest::qWaitFor([modal] { return CentredOnScreen(modal); }, 1000);
        });
        hidden.ShowWarning("Sauvegardez vos fichiers.");
        EXPECT_TRUE(box.centred);
        EXPECT_TRUE(centredAgain);
    }
    ScriptedMain& main = Start();
    // Without a frame the outer and inner sizes would be equal, and the check below could not tell
    // which of them the centring uses.
    ASSERT_NE(main.frameGeometry().size(), main.geometry().size()) << "the platform draws no frame";
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentredOnScreen(&main); }, 1000))
        << main.frameGeometry().x() << "," << main.frameGeometry().y();
}

// A window manager may frame the main window late, past the moment after its showing, and place it
// where it likes as it does: the window is centred again by its outer size. A move before the frame
// but past that moment is the user's, and stays. The offscreen platform frames a window without
// FramelessWindowHint at its next placing: clearing the hint on the native window is that frame.
TEST_F(MainWindowTest, AFrameThatComesLateCentresTheWindowAgain)
{
    KnownUser();
    window = std::make_unique<ScriptedMain>();
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->FormCreate({});
    window->show();
    QTest::qWait(1500);  // the moment after the showing lasts a second
    window->move(10, 10);
    QTest::qWait(100);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(10, 10));
    QWindow* native = window->windowHandle();
    native->setFlags(native->flags() & ~Qt::FramelessWindowHint);
    native->setFramePosition(QPoint(20, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentredOnScreen(window.get()); }, 1000))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_NE(window->frameGeometry().size(), window->geometry().size());
}

TEST_F(MainWindowTest, TheAnyFileDialogIsFrenchListsEveryFileAndSavesNothing)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(1).c_str()});
    test::WriteAll(work / "noext", "x");
    std::filesystem::create_directory(work / "dossier");
    main.Options.LastFileDir = work.path() + "/";
    // From here the real Qt dialog opens in place of the queued choices, so its French texts and
    // its listing can be read.
    main.realFileDialog = true;
    // Qt's file dialog keeps its own state in this settings file. The path is noted first, and at
    // the end the file must still not exist.
    QString qtSettings = QSettings(QSettings::UserScope, "QtProject").fileName();
    bool listed = false;
    QString filter, cancel, folderType, size;
    ModalAnswerer answer(Qt::Key_Escape, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* view = dialog->findChild<QListView*>("listView");
        // Finds a name directly under the folder the view shows. An invalid index means that it is
        // not listed, or not listed yet.
        auto row = [view](const QString& name) {
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                if (view->model()->index(r, 0, view->rootIndex()).data().toString() == name)
                    return view->model()->index(r, 0, view->rootIndex());
            return QModelIndex();
        };
        // Qt's file model reads folders in the background, so the two names can turn up some time
        // after the dialog opens. The wait also keeps the texts below from being read off rows
        // that do not exist.
        listed = QTest::qWaitFor([&] { return row("noext").isValid() && row("dossier").isValid(); }, 5000);
        QModelIndex folder = row("dossier");
        // In Qt's file model, column 1 holds the size and column 2 the type.
        folderType = folder.siblingAtColumn(2).data().toString();
        size = row("noext").siblingAtColumn(1).data().toString();
        filter = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        cancel = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->text();
    });
    // The trigger blocks until Escape closes the dialog. By then the callback has filled the
    // variables checked below.
    main.miAdd->trigger();
    EXPECT_EQ(answer.title, "Ajouter des Fichiers...");
    EXPECT_TRUE(listed);
    EXPECT_EQ(filter, "Tous les fichiers (*.*)");
    EXPECT_EQ(cancel, "Annuler");
    // The file holds one byte. The expected text is taken from Qt's French locale, so it follows
    // the spelling and spacing that Qt uses.
    EXPECT_EQ(size, QLocale(QLocale::French).formattedDataSize(1));
    EXPECT_EQ(folderType, "Dossier");
    EXPECT_FALSE(QFileInfo::exists(qtSettings)) << qtSettings.toStdString();
}

TEST_F(MainWindowTest, TheFolderPickerShowsItsInitialFolder)
{
    KnownUser();
    ScriptedMain& main = Start();
    // Eighty folders, d100 to d179, fill more than the tree can show at once. The last one is the
    // parent of the wanted folder, so the tree has to scroll to reach it.
    for (int i = 0; i < 80; ++i)
        std::filesystem::create_directory(work / ("d" + std::to_string(100 + i)));
    std::filesystem::create_directory(work / "d179/dedans");
    bool shown = false;
    ModalAnswerer answer(Qt::Key_Escape, [&](QWidget* modal) {
        auto* tree = modal->findChild<QTreeView*>("folderTree");
        ASSERT_NE(tree, nullptr);
        // Both conditions are needed: the folder can be current while it is still out of sight.
        // contains() asks for the whole row to lie in the viewport, so a half-visible one does not
        // count.
        shown = QTest::qWaitFor(
            [&] {
                QModelIndex current = tree->currentIndex();
                return current.isValid() && current.data().toString() == "dedans" &&
                       tree->viewport()->rect().contains(tree->visualRect(current));
            },
            5000);
    });
    // The qualified call opens the real picker and not the scripted one. Escape gives nullopt,
    // which means that no folder was chosen.
    EXPECT_EQ(main.TfmMain::BrowseForFolder(work / "d179/dedans", "Choisir"), std::nullopt);
    EXPECT_TRUE(shown);
}

TEST_F(MainWindowTest, TheFolderPickersHaveTheirCaptionsAPathFieldAndANewFolderButton)
{
    KnownUser();
    ScriptedMain& main = Start();
    std::filesystem::create_directory(work / "a");
    std::filesystem::create_directory(work / "b");
    // Extract keeps its caption; a path typed in the field is the one chosen.
    QString caption;
    ModalAnswerer typed(Qt::Key_Return, [&](QWidget* modal) {
        caption = modal->windowTitle();
        auto* path = modal->findChild<QLineEdit*>("folderPath");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text().toStdString(), work / "a");
        path->setText(QString::fromStdString(work / "b"));
    });
    EXPECT_EQ(main.TfmMain::BrowseForFolder(work / "a", "Choisir"), std::optional<std::string>(work / "b"));
    EXPECT_EQ(caption, "Extraire les Fichiers...");

    // The game folder's own caption; a new folder made in the chosen one, then chosen.
    ModalAnswerer made(Qt::Key_Return, [&](QWidget* modal) {
        caption = modal->windowTitle();
        auto* newFolder = modal->findChild<QPushButton*>("newFolder");
        ASSERT_NE(newFolder, nullptr);
        ModalAnswerer name(Qt::Key_Return, {}, [](QWidget* box) { return box->windowTitle() == "Nouveau dossier"; });
        newFolder->click();
        EXPECT_EQ(modal->findChild<QLineEdit*>("folderPath")->text().toStdString(), work / "a/Nouveau dossier");
    });
    EXPECT_EQ(main.TfmMain::BrowseForGameFolder(work / "a"), std::optional<std::string>(work / "a/Nouveau dossier"));
    EXPECT_EQ(caption, "Dossier du jeu");
    EXPECT_TRUE(std::filesystem::is_directory(work / "a/Nouveau dossier"));

    // A path that names no folder cannot be chosen.
    bool okEnabled = true;
    ModalAnswerer nowhere(Qt::Key_Escape, [&](QWidget* modal) {
        modal->findChild<QLineEdit*>("folderPath")->setText(QString::fromStdString(work / "absent"));
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "OK")
                okEnabled = button->isEnabled();
    });
    EXPECT_EQ(main.TfmMain::BrowseForFolder(work / "a", "Choisir"), std::nullopt);
    EXPECT_FALSE(okEnabled);
}

TEST_F(MainWindowTest, DroppedFilesAreAddedAndADroppedArchiveOpens)
{
    KnownUser();
    std::string img = Archive(2);
    ScriptedMain& main = Start();
    test::WriteAll(work / "new.txd", std::string(3000, 'x'));
    test::WriteAll(work / "noext", "y");
    std::filesystem::create_directory(work / "dossier");
    EXPECT_FALSE(DropOn(main, {work / "new.txd"}));  // no archive open
    EXPECT_FALSE(main.editor.Loaded());

    // A single archive is opened even though no other one is, unlike the plain file refused just
    // before. Its folder is remembered in LastOpenDir, separately from the folder for files.
    EXPECT_TRUE(DropOn(main, {img}));
    EXPECT_TRUE(main.editor.Loaded());
    EXPECT_EQ(main.Options.LastOpenDir, work.path() + "/");

    // The two dropped files join the archive's two entries, so four are expected. A file without
    // an extension is added like any other.
    EXPECT_TRUE(DropOn(main, {work / "new.txd", work / "noext"}));
    EXPECT_EQ(main.editor.Opened().Count(), 4);
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) ajouté.");
    EXPECT_EQ(main.statusPanel1->text(), "4 fichiers");
    EXPECT_EQ(main.Options.LastFileDir, work.path() + "/");
    EXPECT_TRUE(main.asked.empty());  // no dialog

    // Only files: a folder, a pipe or a missing file is refused at once, with nothing to answer.
    ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0600), 0);
    // Each odd path comes with new.txd, which would be accepted alone. One bad path refuses the
    // whole drop, so the count stays at 4.
    for (const char* odd : {"dossier", "fifo", "absent"})
        EXPECT_FALSE(DropOn(main, {work / "new.txd", work / odd})) << odd;
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_EQ(main.editor.Opened().Count(), 4);
    std::vector<std::filesystem::path> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(work / ("f" + std::to_string(i)));
        // The files hold 0 to 39 bytes, so f0 is empty. It becomes an entry like the others: 4 +
        // 40 = 44.
        test::WriteAll(many.back(), std::string(static_cast<std::size_t>(i), 'z'));
    }
    EXPECT_TRUE(DropOn(main, many));
    EXPECT_EQ(main.editor.Opened().Count(), 44);
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) ajouté.");

    // The same file was accepted above while the window was free; during a command the drop is
    // turned away.
    main.Working(true);
    EXPECT_FALSE(DropOn(main, {work / "new.txd"}));
    main.Working(false);
    QMimeData web;
    // A web address names no file on this machine, so the list of dropped files is empty even
    // though the data does hold an address.
    web.setUrls({QUrl("https://example.org/a.txd")});
    EXPECT_TRUE(TfmMain::DroppedFiles(web).empty());
}

TEST_F(MainWindowTest, DraggedRowsAreExtractedIntoAPrivateFolder)
{
    KnownUser();
    ArchiveBuilder builder;
    // Two entries share the name a.txd, and the last name holds a slash, which cannot be part of a
    // file name.
    builder.Add("a.txd", 1).Add("b.dff", 2).Add("a.txd", 1).Add("bad/name", 1);
    ScriptedMain& main = Start({builder.Write(work.path()).c_str()});
    main.Options.LastFileDir = "/ailleurs/";
    // With no row selected there is nothing to drag, and no data is made.
    Select({});
    EXPECT_EQ(main.lbDisplay->dragData(), nullptr);

    Select({0, 1, 2});
    // The caller owns the returned data, so a smart pointer releases it.
    std::unique_ptr<QMimeData> data(main.lbDisplay->dragData());
    ASSERT_NE(data, nullptr);
    QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);  // two entries of one name make one file
    QFileInfo first(urls[0].toLocalFile()), second(urls[1].toLocalFile());
    EXPECT_EQ(first.fileName(), "a.txd");
    EXPECT_EQ(second.fileName(), "b.dff");
    EXPECT_EQ(second.size(), 2 * 2048);
    // Neither the group nor others may read the folder that holds the extracted copies, so other
    // accounts cannot list what was dragged.
    EXPECT_EQ(QFileInfo(first.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) extrait.");
    // The user chose no folder in a drag, so the one remembered for the file dialogs stays as it
    // was set above.
    EXPECT_EQ(main.Options.LastFileDir, "/ailleurs/");

    Select({3});  // a name the extract command refuses
    // The refusal shows a modal box from inside dragData(), so its answerer has to be ready before
    // the call.
    ModalAnswerer box(Qt::Key_Return);
    EXPECT_EQ(main.lbDisplay->dragData(), nullptr);
    EXPECT_EQ(box.text, "Nom de fichier incorrect.");
    EXPECT_TRUE(main.lbDisplay->isEnabled());

    // Another program changed the archive: it is reloaded and no file that was never extracted is offered.
    ArchiveBuilder().Add("autre.txd", 1).Add("b.dff", 2).Write(work.path());
    // In the rewritten archive b.dff still has index 1, the same size and the same place after one
    // sector. Comparing that entry alone would therefore show no difference.
    Select({1});
    EXPECT_EQ(main.lbDisplay->dragData(), nullptr);
    ASSERT_EQ(main.errors.size(), 1u);
    // The window has dropped the four old entries for the two now on disk.
    EXPECT_EQ(main.editor.Opened().Count(), 2);
    EXPECT_TRUE(main.lbDisplay->isEnabled());
}

TEST_F(MainWindowTest, RowsFitTheListWhetherTheVerticalBarShowsOrNot)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(3).c_str()});
    test::WriteAll(work / "new.txd", "x");
    std::string big = work / "big";
    std::filesystem::create_directory(big);
    ArchiveBuilder many;
    for (int i = 0; i < 300; ++i)
        many.Add("entry" + std::to_string(i) + ".dff", 1);
    std::string large = many.Write(big);
    // The cases build on one another: the add after the large archive goes into that archive. They
    // have to run in this order, and each leaves its archive open for the next.
    struct Case {
        const char* label;
        std::function<void()> act;
        bool verticalBar;
    } cases[] = {
        {"three entries", [] {}, false},
        {"after an add", [&] { main.editor.AddChosenFiles({work / "new.txd"}); }, false},
        {"a large archive", [&] { main.editor.DoOpenArchive(large); }, true},
        {"after an add to it", [&] { main.editor.AddChosenFiles({work / "new.txd"}); }, true},
        {"back to a small one", [&] { main.editor.DoOpenArchive(Archive(2)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.act();
        // A scroll bar that appears or goes away changes the viewport's width through pending
        // events. They are handled here so that the measurements below are final.
        QApplication::processEvents();
        QListView& list = *main.lbDisplay;
        EXPECT_EQ(list.verticalScrollBar()->isVisible(), c.verticalBar);
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
        // A hidden bar can still have a range. A maximum of 0 shows that no part of a row lies
        // beyond the right edge.
        EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
        QRect row = list.visualRect(list.model()->index(0, 0));
        EXPECT_EQ(row.left(), 0);
        // The viewport is narrower when the vertical bar shows, and the row has to shrink with it.
        EXPECT_EQ(row.width(), list.viewport()->width());
    }
}

TEST_F(MainWindowTest, RenameStoresWhatWasTypedOrNothing)
{
    KnownUser();
    std::string img = Archive(2);
    std::string dirFile = work / "test.dir";
    ScriptedMain& main = Start({img.c_str()});
    main.realPrompt = true;
    struct Case {
        QString typed;
        const char* box;     // the error box, or none when the entry is renamed
        const char* stored;  // the entry's name afterwards, as Windows-1252 bytes
    } cases[] = {
        {"Ωtest.dff", "Le nom 'Ωtest.dff' ne peut pas s'écrire en Windows-1252.", "entry1.txd"},
        {"日本.txd", "Le nom '日本.txd' ne peut pas s'écrire en Windows-1252.", "entry1.txd"},
        {"été.dff", nullptr, "\xE9t\xE9.dff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        std::string before = test::ReadAll(dirFile);
        Select({1});
        ModalAnswerer prompt(Qt::Key_Return,
                             [&](QWidget* modal) { modal->findChild<QLineEdit*>("promptField")->setText(c.typed); });
        main.errors.clear();
        main.activateWindow();  // the key goes to the active window, as the user's would
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F4);
        EXPECT_EQ(main.editor.Opened().Entries()[1].Name(), c.stored);
        if (c.box) {
            // The refusal box ("Erreur"), as for a name too long.
            EXPECT_THAT(main.errors, ElementsAre(c.box));
            EXPECT_EQ(test::ReadAll(dirFile), before);
        } else {
            EXPECT_EQ(main.statusPanel0->text(), "Fichier renommé.");
        }
        EXPECT_TRUE(main.lbDisplay->isEnabled());
    }
}

// Two refusals with the error of the file that cannot be written, as the command would meet it.
TEST_F(MainWindowTest, AnEmptyNameOrAReadOnlyDirectoryIsAnAccessDenied)
{
    KnownUser();
    ArchiveBuilder builder;
    // The second entry has an empty name. Extracting it would have to write to the folder's own
    // path, which is no file.
    builder.Add("a.txd", 1).Add("", 1);
    std::string img = builder.Write(work.path());
    std::string dirFile = work / "test.dir";
    ScriptedMain& main = Start({img.c_str()});
    std::filesystem::create_directory(work / "out");
    struct Case {
        const char* label;
        std::function<void()> prepare;
        QAction* item;
    } cases[] = {
        {"extracting an entry whose name is empty",
         [&] {
             Select({1});
             main.folderChoices.push_back(work / "out");
         },
         main.miExtract},
        {"rebuilding with a read-only directory",
         [&] {
             // Takes the write permission from the directory file. The rebuild still gets its Yes,
             // so the refusal comes from the command and not from the answer.
             test::SetMode(dirFile, 0444);
             main.confirmations.push_back(Answer::Yes);
         },
         main.miRebuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string before = test::ReadAll(dirFile);
        c.prepare();
        ModalAnswerer box(Qt::Key_Return);
        // The menu's rule runs first because trigger() does nothing on a disabled item; the new
        // selection has to be taken into account before the command is started.
        emit main.miCommands->aboutToShow();
        c.item->trigger();
        EXPECT_EQ(box.text, "Accès au fichier refusé.");
        EXPECT_EQ(test::ReadAll(dirFile), before);
        EXPECT_TRUE(main.lbDisplay->isEnabled());
    }
    // Makes the file writable by its owner again, so that the second case's mode does not outlast
    // the checks.
    test::SetMode(dirFile, 0644);
}

// Runs the companion on an archive, as another program would while the window has it open.
void Companion(const std::vector<std::string>& arguments)
{
    // The program's path goes first, followed by the arguments as the caller listed them.
    std::vector<std::string> argv{DUNVIK_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test::ProcessResult result = test::RunProcess(argv);
    // In a helper, a failed ASSERT leaves only the helper. The calling test goes on, and its own
    // wait for the reload fails next.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// The tests recognise a reload by this text. They clear the panel before the next change,
// otherwise the text of an earlier reload would end the wait at once.
const QString ReloadedText = "Archive rechargée (modifiée ailleurs).";

TEST_F(MainWindowTest, AnArchiveChangedByAnotherProgramIsReloadedAtOnce)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.Add("d.txd", 1).Add("b.txd", 1).Add("c.txd", 1).Add("a.txd", 1);
    std::string img = builder.Write(work.path());
    ScriptedMain& main = Start({img.c_str()});
    main.miSortName->trigger();
    auto currentName = [&] {
        std::int32_t index = main.editor.GetFileIndex(main.lbDisplay->currentIndex().row());
        return std::string((main.editor.Opened().Entries()[static_cast<std::size_t>(index)]).Name());
    };
    auto reloaded = [&](int waitMs = 5000) {
        return QTest::qWaitFor([&] { return main.statusPanel0->text() == ReloadedText; }, waitMs);
    };
    auto rows = [&] {
        std::vector<std::string> names;
        for (int row = 0; row < main.editor.lbDisplay.Count(); ++row)
            names.emplace_back(
                (main.editor.Opened().Entries()[static_cast<std::size_t>(main.editor.GetFileIndex(row))]).Name());
        return names;
    };
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(2, 0));  // c.txd
    test::WriteAll(work / "e.txd", "e");

    // The entry above the current one removed, then a file added: the order and the current entry stay.
    Companion({"delete", img, "b.txd"});
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(rows(), ElementsAre("a.txd", "c.txd", "d.txd"));
    EXPECT_EQ(currentName(), "c.txd");
    main.Status("");
    Companion({"add", img, work / "e.txd"});
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(rows(), ElementsAre("a.txd", "c.txd", "d.txd", "e.txd"));
    EXPECT_EQ(currentName(), "c.txd");
    EXPECT_TRUE(main.errors.empty());
    EXPECT_TRUE(main.lbDisplay->isEnabled());

    // The window's own changes are its own, whether they come from a menu or not.
    main.Status("");
    Select({0});
    main.confirmations.push_back(Answer::Yes);
    emit main.miCommands->aboutToShow();
    main.miDelete->trigger();
    main.editor.AddChosenFiles({work / "e.txd"});
    Select({0});
    main.fileChoices.push_back({work / "e.txd"});
    main.editor.ReplaceFile();
    EXPECT_FALSE(reloaded(5 * ArchiveWatcher::SettleMs));
    EXPECT_EQ(main.statusPanel0->text(), "Fichier remplacé.");

    // A change made while a dialog of the window's is open is read once it is closed.
    ModalAnswerer about(Qt::Key_Escape, [&](QWidget*) {
        Companion({"rename", img, "d.txd", "z.txd"});
        QTest::qWait(3 * ArchiveWatcher::SettleMs);
        EXPECT_THAT(rows(), ElementsAre("c.txd", "d.txd", "e.txd", "e.txd"));
    });
    main.miAbout->trigger();
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(rows(), ElementsAre("c.txd", "e.txd", "e.txd", "z.txd"));
    EXPECT_TRUE(main.errors.empty());

    // A program that still holds the archive is still at work: its change is read once it lets go.
    main.Status("");
    ModalAnswerer noBox(Qt::Key_Return, {}, IsMessageBox);  // an error box would be closed and told
    {
        test::ExclusiveLockHolder other(img);
        std::string records = test::ReadAll(work / "test.dir");
        records.replace(8, 6, std::string("y.txd\0", 6));  // the first record's name
        test::WriteAll(work / "test.dir", records);
        EXPECT_FALSE(reloaded(5 * ArchiveWatcher::SettleMs));
    }
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(rows(), ElementsAre("c.txd", "e.txd", "e.txd", "y.txd"));
    EXPECT_TRUE(main.errors.empty());
    EXPECT_EQ(noBox.text, "");
}

// The entries the user chose stay chosen across the reload after another program's change, each
// found by its directory index and name: the next command acts on them, or, when all are gone, on
// nothing. The status text is shown in full in its panel.
TEST_F(MainWindowTest, AReloadKeepsTheEntriesTheUserChose)
{
    KnownUser();
    std::string img = Archive(6);
    ScriptedMain& main = Start({img.c_str()});
    auto reloaded = [&] {
        bool seen = QTest::qWaitFor([&] { return main.statusPanel0->text() == ReloadedText; }, 5000);
        main.Status("");
        return seen;
    };
    auto nameAt = [&](int row) { return std::string(main.editor.RowEntry(row).Name()); };
    auto selectedNames = [&] {
        std::vector<std::string> names;
        for (int row : main.editor.lbDisplay.SelectedRows())
            names.push_back(nameAt(row));
        return names;
    };
    auto entryNames = [&] {
        std::vector<std::string> names;
        for (const TDirEntry& entry : ToRecords(main.editor.Opened().Entries()))
            names.emplace_back(EntryName(entry));
        return names;
    };
    auto deleteSelected = [&] {
        main.confirmations.push_back(Answer::Yes);
        emit main.miCommands->aboutToShow();
        main.miDelete->trigger();
        main.confirmations.clear();
    };

    // The highlighted entry, after another program added a file: Del removes that entry.
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(4, 0));
    ASSERT_THAT(selectedNames(), ElementsAre("entry4.txd"));
    test::WriteAll(work / "x.txd", "x");
    Companion({"add", img, work / "x.txd"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.statusPanel0->text() == ReloadedText; }, 5000));
    QFontMetrics metrics(main.statusPanel0->font());
    EXPECT_LE(metrics.horizontalAdvance(main.statusPanel0->text()), main.statusPanel0->contentsRect().width());
    EXPECT_THAT(selectedNames(), ElementsAre("entry4.txd"));
    EXPECT_EQ(nameAt(main.editor.lbDisplay.Current()), "entry4.txd");
    deleteSelected();
    EXPECT_THAT(entryNames(),
                ElementsAre("entry0.txd", "entry1.txd", "entry2.txd", "entry3.txd", "entry5.txd", "x.txd"));

    // Two chosen; another program removes one of them and an entry before both: the other stays
    // chosen at its new index.
    main.Status("");
    Select({1, 3});
    ASSERT_THAT(selectedNames(), ElementsAre("entry1.txd", "entry3.txd"));
    Companion({"delete", img, "entry0.txd", "entry1.txd"});
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(selectedNames(), ElementsAre("entry3.txd"));

    // The directory file was replaced by a rename: a change written into the new one is seen too.
    Companion({"rename", img, "entry5.txd", "entry5b.txd"});
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(selectedNames(), ElementsAre("entry3.txd"));

    // None of the chosen remains: nothing is chosen, and Del removes nothing.
    Companion({"delete", img, "entry3.txd"});
    ASSERT_TRUE(reloaded());
    EXPECT_THAT(selectedNames(), ElementsAre());
    deleteSelected();
    EXPECT_THAT(entryNames(), ElementsAre("entry2.txd", "entry5b.txd", "x.txd"));
    EXPECT_TRUE(main.errors.empty());
}

// In the order of names a row is not the entry's directory index: the reload puts the choice back
// on the row that now shows the chosen entry.
TEST_F(MainWindowTest, AReloadInTheOrderOfNamesKeepsTheEntryTheUserChose)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.Add("d.txd", 1).Add("b.txd", 1).Add("c.txd", 1).Add("a.txd", 1);
    std::string img = builder.Write(work.path());
    ScriptedMain& main = Start({img.c_str()});
    main.miSortName->trigger();
    auto nameAt = [&](int row) { return std::string(main.editor.RowEntry(row).Name()); };
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(3, 0));
    ASSERT_EQ(nameAt(3), "d.txd");  // entry #0

    Companion({"delete", img, "b.txd"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.statusPanel0->text() == ReloadedText; }, 5000));
    std::vector<int> selected = main.editor.lbDisplay.SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(nameAt(selected[0]), "d.txd");
    EXPECT_EQ(nameAt(main.editor.lbDisplay.Current()), "d.txd");
    main.confirmations.push_back(Answer::Yes);
    emit main.miCommands->aboutToShow();
    main.miDelete->trigger();
    std::vector<std::string> names;
    for (const TDirEntry& entry : ToRecords(main.editor.Opened().Entries()))
        names.emplace_back(EntryName(entry));
    EXPECT_THAT(names, ElementsAre("c.txd", "a.txd"));
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(MainWindowTest, AFileThatIsNoArchiveIsOfferedToThePreviousDefaultApplication)
{
    KnownUser();
    // The default application the association replaced: its entry runs a script that notes the
    // file it was given.
    std::string tools = work / "mes outils";
    std::filesystem::create_directory(tools);
    std::string marker = work / "opened-with";
    // The script writes its first two arguments to the marker file with a bar between them, so the
    // test can see both what was run and how the path arrived.
    test::WriteAll(tools + "/disques.sh", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" + marker + "'\n");
    test::SetMode(tools + "/disques.sh", 0755);
    std::filesystem::create_directories(data / "applications");
    // The path in Exec is quoted because the folder's name holds a space. %f stands for the file
    // to open, and the French name is the one the question must show.
    test::WriteAll(data / "applications/disques.desktop",
                   "[Desktop Entry]\nType=Application\nName=Disks\nName[fr]=Disques\nExec=\"" + tools +
                       "/disques.sh\" --monter %f\n");
    std::filesystem::create_directories(config / "Dunvik");
    // Names disques.desktop as the application that opened disk images before the association was
    // changed.
    test::WriteAll(config / "Dunvik/previous-default.list",
                   "application/x-raw-disk-image\napplication/x-raw-disk-image=disques.desktop;\n");
    std::string card = work / "carte SD.img";
    // Zero bytes with no DIR file beside them are no archive. The space in the name checks that
    // the path reaches the script as one argument.
    test::WriteAll(card, std::string(4096, '\0'));

    // Given on the command line: "Oui" opens it with that application.
    {
        // The question comes up during Start(), so the answerer has to be there before the window
        // is.
        ModalAnswerer box(Qt::Key_Return);
        ScriptedMain& main = Start({card.c_str()});
        EXPECT_EQ(box.text, "Ce fichier n'est pas une archive. L'ouvrir avec Disques ?");
        EXPECT_TRUE(main.errors.empty());
        EXPECT_FALSE(main.editor.Loaded());
        // The application runs as a process of its own and writes the marker after Start() has
        // returned, so the test waits for the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 5000));
        EXPECT_EQ(test::ReadAll(marker), "--monter|" + card);
    }
    // Dropped on the window with an archive open: "Non" leaves everything as it was.
    std::filesystem::remove(marker);
    std::string img = Archive(2);
    ScriptedMain& main = Start({img.c_str()});
    {
        ModalAnswerer box(Qt::Key_Escape);
        // The drop counts as accepted even though No is answered: the window took the file and
        // dealt with it by asking.
        EXPECT_TRUE(DropOn(main, {card}));
        EXPECT_EQ(box.text, "Ce fichier n'est pas une archive. L'ouvrir avec Disques ?");
    }
    EXPECT_TRUE(main.editor.Loaded());
    EXPECT_EQ(main.editor.Opened().Count(), 2);
    EXPECT_TRUE(main.errors.empty());
    // Gives an application started by mistake the time to leave its marker before the check that
    // there is none.
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Chosen in the open dialog: the same offer.
    main.realFileDialog = true;
    ModalAnswerer dialog(Qt::Key_Return, [&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(card));
    });
    // Two answerers share one trigger. The first picks the file and confirms the dialog; this one
    // accepts message boxes only, so its Escape cannot close the file dialog before the question
    // appears.
    ModalAnswerer offer(Qt::Key_Escape, {}, IsMessageBox);
    main.miOpen->trigger();
    EXPECT_EQ(offer.text, "Ce fichier n'est pas une archive. L'ouvrir avec Disques ?");
    // The archive that was open stays open when the offer is turned down.
    EXPECT_EQ(main.editor.Opened().ImgFile(), img);
    EXPECT_TRUE(main.errors.empty());
    main.realFileDialog = false;

    // A one-file archive is an archive of a format the program reads: opened, never offered.
    {
        std::string oneFile = ArchiveBuilder().Add("sa.dff", 1).WriteVer2(work.path(), "sa");
        ModalAnswerer none(Qt::Key_Escape, {}, IsMessageBox);
        EXPECT_TRUE(DropOn(main, {oneFile}));
        // The text is empty because no message box appeared, so the archive was opened without a
        // question.
        EXPECT_EQ(none.text, "");
        EXPECT_EQ(main.editor.Opened().ImgFile(), oneFile);
        EXPECT_TRUE(main.errors.empty());
    }

    // Without a previous default, the error stays as it was.
    std::filesystem::remove(config / "Dunvik/previous-default.list");
    // The window is the same one as above, so the previous default is looked up at each refusal
    // and not just once at the start.
    EXPECT_TRUE(DropOn(main, {card}));
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], ::testing::StartsWith("Impossibler de trouver le fichier DIR!"));
}

// What the drops from outside and the drags out have in common with the window itself.
TEST_F(MainWindowTest, DragsAndDropsKeepToTheirOwnFiles)
{
    KnownUser();
    std::string img = Archive(3);
    std::filesystem::create_directory(work / "other");
    // The second archive gets a folder of its own, since Write() in the same folder would replace
    // the first one's files.
    std::string other = ArchiveBuilder().Add("x.txd", 1).Write(work / "other");
    ScriptedMain& main = Start({img.c_str()});
    // The rows of the real view can be dragged.
    QModelIndex first = main.lbDisplay->model()->index(0, 0);
    EXPECT_TRUE(main.lbDisplay->dragEnabled());
    EXPECT_TRUE(main.lbDisplay->model()->flags(first) & Qt::ItemIsDragEnabled);
    EXPECT_NE(main.lbDisplay->dragDropMode(), QAbstractItemView::NoDragDrop);

    // An archive dropped with another file is added with it, not opened.
    test::WriteAll(work / "new.txd", "n");
    EXPECT_TRUE(DropOn(main, {other, work / "new.txd"}));
    EXPECT_EQ(main.editor.Opened().ImgFile(), img);
    // Three entries and two files make five: the dropped archive became a single entry, its own
    // content untouched.
    EXPECT_EQ(main.editor.Opened().Count(), 5);

    // The window's own rows, dragged out, are not added again when they come back.
    Select({0, 1});
    std::unique_ptr<QMimeData> dragged(main.lbDisplay->dragData());
    ASSERT_NE(dragged, nullptr);
    std::vector<std::filesystem::path> files;
    // The addresses are turned back into local paths so that the very files made for the drag are
    // the ones dropped.
    for (const QUrl& url : dragged->urls())
        files.emplace_back(url.toLocalFile().toStdString());
    EXPECT_FALSE(DropOn(main, files));
    EXPECT_EQ(main.editor.Opened().Count(), 5);
}

// The screen follows a long command: events are handled and the progress is drawn as it goes, but
// not at every entry, which would cost more than the work; and the last text stays.
TEST_F(MainWindowTest, ALongCommandShowsItsProgressAndStaysResponsive)
{
    KnownUser();
    std::string img = Archive(3000);
    ScriptedMain& main = Start({img.c_str()});
    std::vector<QString> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { seen.push_back(main.statusPanel0->text()); });
    watch.start(0);
    main.confirmations.push_back(Answer::Yes);
    emit main.miCommands->aboutToShow();
    auto start = std::chrono::steady_clock::now();
    main.miRebuild->trigger();
    long long tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    watch.stop();
    ASSERT_FALSE(seen.empty());
    EXPECT_THAT(seen.front().toStdString(), ::testing::StartsWith("Reconstruction... "));
    // Events are handled once per interval at most, not once per entry. Two moments due, on a clock
    // of whole milliseconds, lie more than IntervalMs - 1 apart.
    EXPECT_LE(static_cast<long long>(seen.size()), tookMs / (ScreenPacer::IntervalMs - 1) + 1);
    EXPECT_EQ(main.statusPanel0->text(), "Archive reconstruite.");
    EXPECT_EQ(main.editor.Opened().Count(), 3000);
}

}  // namespace
}  // namespace dunvik
