// The list's copy, its pop-up menu's last items, and a drag of many entries.
#include "gui/entry_list_model.h"
#include "gui/preview_window.h"
#include "support/window_harness.h"

#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using test::ArchiveBuilder;
using test::ScriptedMain;
using EntryListTest = test::MainWindowTest;

// How many private folders of drags the temporary folder holds.
qsizetype DragFolders()
{
    return QDir(QDir::tempPath()).entryList({"dunvik-*"}, QDir::Dirs | QDir::NoDotAndDotDot).size();
}

TEST_F(EntryListTest, CtrlCAndCopierLeNomCopyTheSelectedNamesOneALine)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.Add("b.dff", 1).Add("Caf\xE9.txd", 2).Add("a.txd", 1);
    ScriptedMain& main = Start({builder.Write(work.path()).c_str()});
    Select({0, 1});
    main.lbDisplay->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(main.lbDisplay, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "b.dff\nCafé.txd");

    // The pop-up menu's two last items, after the four of the commands.
    QList<QAction*> items = main.pmMenu->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[4]->isSeparator(), true);
    EXPECT_EQ(items[5]->text(), "Copier le nom");
    EXPECT_EQ(items[6]->text(), "Aperçu");
    Select({2});
    emit main.pmMenu->aboutToShow();
    EXPECT_TRUE(items[5]->isEnabled() && items[6]->isEnabled());
    items[5]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "a.txd");
    items[6]->trigger();
    auto* preview = main.findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());

    Select({});
    emit main.pmMenu->aboutToShow();
    EXPECT_FALSE(items[5]->isEnabled());
    main.editor.CloseArchive();
    emit main.pmMenu->aboutToShow();
    EXPECT_FALSE(items[6]->isEnabled());
}

TEST_F(EntryListTest, ALargeDragAsksFirstAndAnUndroppedDragLeavesNothing)
{
    KnownUser();
    ArchiveBuilder builder;
    for (int i = 0; i < 1001; ++i)
        builder.Add("e" + std::to_string(i) + ".txd", 1);
    builder.Record("big.dat", 0, 51201);  // past 100 MiB; asked about, never read
    ScriptedMain& main = Start({builder.Write(work.path()).c_str()});
    std::filesystem::create_directory(work / "tmp");
    const char* tmp = ::getenv("TMPDIR");
    std::string savedTmp = tmp ? tmp : "";
    ::setenv("TMPDIR", (work / "tmp").c_str(), 1);
    auto restore = qScopeGuard([&] {
        if (savedTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
    });
    const qsizetype before = 0;
    ASSERT_EQ(DragFolders(), before);

    struct Case {
        std::vector<int> rows;
        const char* question;  // none: no question, and the files are written
    } cases[] = {{{}, "Glisser 1\u202F001 fichiers (2,0 Mo) ? Ils seront d'abord écrits dans un dossier temporaire."},
                 {{1001}, "Glisser 1 fichier (100,0 Mo) ? Ils seront d'abord écrits dans un dossier temporaire."},
                 {{0, 1}, nullptr}};
    // All 1,001 small entries: more than a thousand.
    for (int i = 0; i < 1001; ++i)
        cases[0].rows.push_back(i);
    for (const Case& c : cases) {
        main.editor.lbDisplay.DeselectAll();
        for (int row : c.rows)
            main.editor.lbDisplay.Select(row);
        main.asked.clear();
        if (c.question)
            main.confirmations.push_back(Answer::No);
        std::unique_ptr<QMimeData> data(main.lbDisplay->dragData());
        if (c.question) {
            ASSERT_EQ(main.asked.size(), 1u);
            EXPECT_EQ(main.asked[0], c.question);
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(DragFolders(), before);  // nothing written
        } else {
            EXPECT_TRUE(main.asked.empty());
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->urls().size(), static_cast<qsizetype>(c.rows.size()));
            EXPECT_NE(DragFolders(), before);
            main.lbDisplay->dragEnded(false);  // let go where nothing takes it
            EXPECT_EQ(DragFolders(), before);
        }
    }

    // 100 MiB exactly is not asked about.
    ArchiveBuilder edge;
    edge.Add("edge.dat", 51200);
    main.editor.DoOpenArchive(edge.Write(work.path(), "edge"));
    Select({0});
    main.asked.clear();
    std::unique_ptr<QMimeData> whole(main.lbDisplay->dragData());
    EXPECT_TRUE(main.asked.empty());
    ASSERT_NE(whole, nullptr);
    main.lbDisplay->dragEnded(false);

    // Answered Oui, the files are written; a drop keeps them for the receiver.
    main.editor.DoOpenArchive(builder.Write(work.path()));
    main.editor.lbDisplay.DeselectAll();
    for (int i = 0; i < 1001; ++i)
        main.editor.lbDisplay.Select(i);
    main.confirmations.push_back(Answer::Yes);
    main.asked.clear();
    main.Options.LastFileDir = "/";
    std::unique_ptr<QMimeData> data(main.lbDisplay->dragData());
    ASSERT_EQ(main.asked.size(), 1u);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls().size(), 1001);
    main.lbDisplay->dragEnded(true);
    EXPECT_TRUE(QFileInfo(data->urls().front().toLocalFile()).isFile());
}

}  // namespace
}  // namespace dunvik
