#include "build_config.h"
#include "gui/unitAbout.h"
#include "gui/unitMain.h"
#include "gui/unitOptions.h"
#include "gui/unitSplash.h"
#include "gui/window_helpers.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;

// The real main window, with the dialogs of the commands answered from a script.
class ScriptedMain : public TfmMain {
public:
    std::deque<std::vector<std::string>> fileChoices;
    std::deque<std::optional<std::string>> folderChoices;
    std::deque<Answer> confirmations;
    std::vector<std::string> asked, errors, warnings;
    std::vector<bool> visibleWhenAsked;

    std::vector<std::string> OpenFiles(const OpenFileRequest& request) override
    {
        asked.push_back(request.title);
        return Take(fileChoices, std::vector<std::string>());
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string& title) override
    {
        asked.push_back(title);
        return Take(folderChoices, std::optional<std::string>());
    }
    Answer Confirm(const std::string& text) override
    {
        asked.push_back(text);
        return Take(confirmations, Answer::No);
    }
    std::optional<std::string> PromptText(const std::string& caption, const std::string&, const std::string&) override
    {
        asked.push_back(caption);
        return std::nullopt;
    }
    void ShowError(const std::string& text) override
    {
        errors.push_back(text);
        visibleWhenAsked.push_back(isVisible());
    }
    void ShowWarning(const std::string& text) override
    {
        warnings.push_back(text);
        visibleWhenAsked.push_back(isVisible());
    }

private:
    template <typename T>
    T Take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "a question nobody scripted";
            return fallback;
        }
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// Answers the next modal box from a timer: records its text, then presses `key` in it.
class ModalAnswerer {
public:
    explicit ModalAnswerer(Qt::Key key) : key_(key)
    {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    QString text;
    QString title;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(10, [this] { Poll(); });
            return;
        }
        title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        QTest::keyClick(modal, key_);
    }
    Qt::Key key_;
};

class MainWindowTest : public ::testing::Test {
protected:
    test::TempDir config, data, work;
    std::unique_ptr<ScriptedMain> window;

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }

    void KnownUser()
    {
        std::filesystem::create_directories(config / "Dunvik");
        test::WriteAll(config / "Dunvik/HKEY_CURRENT_USER.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n\"bWarningShown\"=dword:00000001\n"
                       "\"bShowSplash\"=dword:00000000\n\"bAssocIMG\"=dword:00000000\n");
    }

    ScriptedMain& Start(const QStringList& arguments = {})
    {
        window = std::make_unique<ScriptedMain>();
        window->FormCreate(arguments);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    std::string Archive(int entries)
    {
        ArchiveBuilder builder;
        for (int i = 0; i < entries; ++i)
            builder.Add("entry" + std::to_string(i) + ".txd", 1);
        return builder.Write(work.path());
    }

    void Select(std::initializer_list<int> rows)
    {
        window->editor.lbDisplay.DeselectAll();
        for (int row : rows)
            window->editor.lbDisplay.SetSelected(row, true);
        window->ListSelectionChanged();
    }

    bool Enabled(const char* item) { return window->items.at(item)->isEnabled(); }
};

TEST_F(MainWindowTest, StartWithoutArchive)
{
    KnownUser();
    ScriptedMain& main = Start({(work / "missing.img").c_str()});
    EXPECT_EQ(main.windowTitle().toStdString(), std::string("Dunvik - ") + PublisherLabel);
    EXPECT_EQ(main.statusPanel0->text(), "Dunvik " DUNVIK_VERSION " prêt.");
    EXPECT_TRUE(main.errors.empty());
    EXPECT_EQ(main.width(), 350);
    EXPECT_EQ(main.minimumHeight(), 225);
}

TEST_F(MainWindowTest, FirstStartWarnsAndReportsAMissingDirBeforeTheWindowShows)
{
    test::WriteAll(work / "lonely.img", "");
    ScriptedMain& main = Start({(work / "lonely.img").c_str()});
    ASSERT_EQ(main.warnings.size(), 1u);
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], ::testing::StartsWith("Impossibler de trouver le fichier DIR!"));
    EXPECT_THAT(main.visibleWhenAsked, ElementsAre(false, false));
    EXPECT_TRUE(main.Options.ShowSplash);
}

TEST_F(MainWindowTest, MenuRulesFollowTheArchiveAndTheSelection)
{
    KnownUser();
    Start();
    struct Case {
        int entries;  // -1: no archive
        std::vector<int> selected;
        bool add, extract, replace;
    } cases[] = {{-1, {}, false, false, false}, {3, {}, true, false, false}, {3, {0, 1}, true, true, false},
                 {3, {2}, true, true, true}};
    for (const Case& c : cases) {
        if (c.entries < 0)
            window->editor.CloseArchive();
        else
            window->editor.DoOpenArchive(Archive(c.entries));
        window->editor.lbDisplay.DeselectAll();
        for (int row : c.selected)
            window->editor.lbDisplay.SetSelected(row, true);
        emit window->menus.at("miCommands")->aboutToShow();
        emit window->menus.at("miFile")->aboutToShow();
        emit window->menus.at("miEdit")->aboutToShow();
        emit window->menus.at("miTools")->aboutToShow();
        bool loaded = c.entries >= 0;
        EXPECT_EQ(Enabled("miAdd"), c.add);
        EXPECT_EQ(Enabled("miRebuild"), c.add);
        EXPECT_EQ(Enabled("miExtract"), c.extract);
        EXPECT_EQ(Enabled("miDelete"), c.extract);
        EXPECT_EQ(Enabled("miPMDelete"), c.extract);
        EXPECT_EQ(Enabled("miReplace"), c.replace);
        EXPECT_EQ(Enabled("miPMRename"), c.replace);
        EXPECT_EQ(Enabled("miClose"), loaded);
        EXPECT_EQ(Enabled("miFind"), loaded);
        EXPECT_EQ(Enabled("miSort"), loaded);
        EXPECT_TRUE(Enabled("miOpen") && Enabled("miOptions") && Enabled("miAbout"));
    }
    window->Options.SortType = 1;
    emit window->menus.at("miTools")->aboutToShow();
    EXPECT_TRUE(window->items.at("miSortName")->isChecked());
    EXPECT_FALSE(window->items.at("miSortOffset")->isChecked());
}

TEST_F(MainWindowTest, ShortcutsActOnlyWhenTheirItemIsEnabled)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(3).c_str()});
    Select({});
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier);  // no selection
    Select({0, 1});
    QTest::keyClick(&main, Qt::Key_F4);  // two rows
    main.Working(true);
    Select({1});
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);  // busy
    main.Working(false);
    EXPECT_TRUE(main.asked.empty());

    main.fileChoices.push_back({});
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);
    EXPECT_THAT(main.asked, ElementsAre("Remplacement..."));
    main.editor.CloseArchive();
    QTest::keyClick(&main, Qt::Key_Delete);
    EXPECT_EQ(main.asked.size(), 1u);
}

TEST_F(MainWindowTest, ACommandFromItsMenuAndTheErrorBoxLeaveTheWindowUsable)
{
    KnownUser();
    std::string img = Archive(3);
    ScriptedMain& main = Start({img.c_str()});
    std::filesystem::create_directory(work / "out");
    Select({0, 2});
    emit main.menus.at("miCommands")->aboutToShow();
    main.folderChoices.push_back(work / "out");
    main.items.at("miExtract")->trigger();
    EXPECT_TRUE(std::filesystem::exists(work / "out/entry2.txd"));
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) extrait.");
    EXPECT_EQ(main.statusPanel1->text(), "3 fichiers");

    std::filesystem::remove(img);
    main.folderChoices.push_back(work / "out");
    ModalAnswerer box(Qt::Key_Enter);
    main.items.at("miExtract")->trigger();
    EXPECT_EQ(box.text, "Fichier introuvable.");
    EXPECT_EQ(box.title, "Dunvik - " + QString(PublisherLabel));  // the application title, set at start
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_TRUE(main.menus.at("miCommands")->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, TheRealConfirmationBoxAnswers)
{
    KnownUser();
    ScriptedMain& main = Start();
    for (auto [key, answer] : {std::pair{Qt::Key_Return, Answer::Yes}, std::pair{Qt::Key_Escape, Answer::No}}) {
        ModalAnswerer box(key);
        EXPECT_EQ(main.TfmMain::Confirm("Continuer?"), answer);
        EXPECT_EQ(box.title, "Confirmation");
    }
}

TEST_F(MainWindowTest, FindDialogKeepsTheWindowBusyThenSearches)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(12).c_str()});
    main.Options.LastFindStr = "old";
    QTest::keyClick(&main, Qt::Key_F2);
    auto* dialog = main.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("findField");
    EXPECT_EQ(field->text(), "old");
    EXPECT_FALSE(main.lbDisplay->isEnabled());
    EXPECT_FALSE(main.menus.at("miEdit")->menuAction()->isEnabled());
    field->setText("ENTRY1");
    dialog->findChild<QPushButton*>("findButton")->click();
    QApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_EQ(main.Options.LastFindStr, "ENTRY1");
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{1});
    QTest::keyClick(&main, Qt::Key_F3);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{10});
    EXPECT_EQ(main.lbDisplay->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(main.statusPanel0->text(), "Recherche trouvée.");
}

TEST_F(MainWindowTest, SplashShowsTheMainWindowWhenItsTimeIsUp)
{
    KnownUser();
    TfmMain main;
    auto* splash = new TfmSplash(&main, 50);
    QPointer<TfmSplash> alive(splash);
    EXPECT_EQ(splash->size(), QSize(258, 130));
    EXPECT_EQ(splash->imgSplash->pos(), QPoint(1, 1));
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));
}

TEST_F(MainWindowTest, ColumnsAreDrawnUnderTheirHeadings)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(2).c_str()});
    Select({});
    QImage image = main.lbDisplay->viewport()->grab().toImage();
    QColor background = image.pixelColor(image.width() - 5, 3);
    std::vector<int> starts;
    bool inText = false;
    int gap = 0;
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
    QPoint origin = main.lbDisplay->viewport()->mapTo(main.centralWidget(), QPoint(0, 0));
    EXPECT_NEAR(origin.x() + starts[0], 10, 2);
    EXPECT_NEAR(origin.x() + starts[1], 185, 2);
    EXPECT_NEAR(origin.x() + starts[2], 260, 2);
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
    EXPECT_FALSE(dialog.bnOk->isDefault() || dialog.bnCancel->isDefault());
    EXPECT_EQ(dialog.bnOk->nextInFocusChain(), dialog.bnCancel);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MainWindowTest, AboutLinksAndHelp)
{
    std::vector<QUrl> opened;
    OpenInBrowser = [&](const QUrl& url) { opened.push_back(url); };
    TfmAbout about;
    EXPECT_EQ(about.windowTitle(), "Dunvik v" DUNVIK_VERSION " - A propos");
    EXPECT_EQ(about.lblAbout->text().split('\n').size(), 7);
    EXPECT_EQ(about.lblAbout->text().split('\n')[4], "");
    QTest::mouseClick(about.lblURL2, Qt::LeftButton);
    QTest::mouseClick(about.lblURL, Qt::LeftButton);
    EXPECT_THAT(opened, ElementsAre(QUrl(PublisherUrl), QUrl(TranslatorUrl)));

    KnownUser();
    ScriptedMain& main = Start();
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

}  // namespace
}  // namespace dunvik
