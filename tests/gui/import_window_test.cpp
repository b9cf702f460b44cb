#include "support/window_harness.h"

#include "gui/entry_list_model.h"

#include <QLabel>
#include <QMenu>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::DropOn;
using test::MainWindowTest;
using test::ScriptedMain;

using ImportWindowTest = MainWindowTest;

TEST_F(ImportWindowTest, TheMenuItemFollowsAddAndAsksBeforeItImports)
{
    KnownUser();
    ScriptedMain& main = Start();
    QList<QAction*> items = main.miCommands->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], main.miAdd);
    EXPECT_EQ(items[1], main.miImport);
    EXPECT_EQ(main.miImport->text(), "Importer");
    EXPECT_EQ(main.miImport->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(main.miImport->data().toInt(), 7);
    emit main.miCommands->aboutToShow();
    EXPECT_FALSE(main.miImport->isEnabled());

    std::string img = Archive(3);  // entry0.txd .. entry2.txd
    main.editor.DoOpenArchive(img);
    emit main.miCommands->aboutToShow();
    EXPECT_TRUE(main.miImport->isEnabled());
    test::WriteAll(work / "ENTRY1.TXD", std::string(5000, 'n'));
    test::WriteAll(work / "mod.dff", "m");
    std::string before = test::ReadAll(img);

    main.fileChoices.push_back({work / "ENTRY1.TXD", work / "mod.dff"});
    main.confirmations.push_back(Answer::No);
    main.miImport->trigger();
    EXPECT_THAT(main.asked,
                ElementsAre("Importer des Fichiers...", "L'importation remplacera 1 entrée et ajoutera 1 fichier.\n\n"
                                                        "Voulez-vous continuer?"));
    EXPECT_EQ(test::ReadAll(img), before);
    EXPECT_EQ(main.Options.LastFileDir, work.path() + "/");
    // No entry replaced and several files added: each count in its own number.
    test::WriteAll(work / "mod2.dff", "m");
    main.asked.clear();
    main.fileChoices.push_back({work / "mod.dff", work / "mod2.dff"});
    main.confirmations.push_back(Answer::No);
    main.miImport->trigger();
    EXPECT_THAT(main.asked,
                ElementsAre("Importer des Fichiers...", "L'importation remplacera 0 entrée et ajoutera 2 fichiers.\n\n"
                                                        "Voulez-vous continuer?"));

    main.fileChoices.push_back({work / "ENTRY1.TXD", work / "mod.dff"});
    main.confirmations.push_back(Answer::Yes);
    main.miImport->trigger();
    ASSERT_EQ(main.editor.Opened().Count(), 4);
    EXPECT_EQ(main.editor.Opened().Entry(1).Name(), "entry1.txd");
    EXPECT_EQ(ToRecord(main.editor.Opened().Entry(1)).Size, 3);
    EXPECT_EQ(main.editor.Opened().Entry(3).Name(), "mod.dff");
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) importé(s).");
    EXPECT_EQ(main.statusPanel1->text(), "4 fichiers");
    EXPECT_TRUE(main.errors.empty());
    EXPECT_TRUE(main.lbDisplay->isEnabled());
}

TEST_F(ImportWindowTest, ARefusedImportShowsItsReasonAndLeavesTheWindowUsable)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(2).c_str()});
    test::WriteAll(work / "entry0.txd", "a");
    std::filesystem::create_directories(work / "other");
    // Same name but for its case, in another folder: both files aim at entry0.txd, so the whole
    // import is refused.
    test::WriteAll(work / "other/ENTRY0.TXD", "b");
    main.fileChoices.push_back({work / "entry0.txd", work / "other/ENTRY0.TXD"});
    main.miImport->trigger();
    EXPECT_THAT(main.errors, ElementsAre("Les fichiers '" + work / "entry0.txd" + "' et '" + work / "other/ENTRY0.TXD" +
                                         "' portent le même nom."));
    EXPECT_THAT(main.asked, ElementsAre("Importer des Fichiers..."));  // no confirmation for a refused import
    EXPECT_TRUE(main.lbDisplay->isEnabled());
    EXPECT_EQ(main.editor.Opened().Count(), 2);
}

TEST_F(ImportWindowTest, DroppedFilesThatNameAnEntryAreImportedTheOthersAdded)
{
    KnownUser();
    ScriptedMain& main = Start({Archive(2).c_str()});
    test::WriteAll(work / "Entry0.txd", std::string(3 * SectorSize, 'r'));
    test::WriteAll(work / "new.dff", "n");

    main.confirmations.push_back(Answer::Yes);
    EXPECT_TRUE(DropOn(main, {work / "new.dff", work / "Entry0.txd"}));
    EXPECT_THAT(main.asked, ElementsAre("L'importation remplacera 1 entrée et ajoutera 1 fichier.\n\n"
                                        "Voulez-vous continuer?"));
    ASSERT_EQ(main.editor.Opened().Count(), 3);
    EXPECT_EQ(ToRecord(main.editor.Opened().Entry(0)).Size, 3);
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) importé(s).");

    main.asked.clear();
    test::WriteAll(work / "other.col", "o");
    EXPECT_TRUE(DropOn(main, {work / "other.col"}));
    EXPECT_TRUE(main.asked.empty());  // added as before: no box
    EXPECT_EQ(main.editor.Opened().Count(), 4);
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) ajouté.");
}

}  // namespace
}  // namespace dunvik
