// Outils > Vérifier l'archive beside `check --game` of the real companion, in a Vice City folder.
#include "gui/entry_list_model.h"
#include "gui/verify_window.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/window_harness.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <gmock/gmock.h>
#include <map>

namespace dunvik {
namespace {

using ::testing::Contains;

class VerifyWindowTest : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        KnownUser();
        test::WriteGameFile(work.path(), "data/default.dat", "");
        test::WriteGameFile(work.path(), "data/gta_vc.dat", "CDIMAGE MODELS\\MOD.IMG\r\n");
        test::MakeGameArchive(work / "models/gta3.img", {"car.dff", "ped.txd"});
        test::MakeGameArchive(work / "models/mod.img", {"CAR.DFF", "notes.txt"}, true);
        test::MakeGameArchive(work / "models/extra.img", {"ped.txd"});
    }

    VerifyWindow& Verify(test::ScriptedMain& main)
    {
        emit main.miTools->aboutToShow();
        main.miVerify->trigger();
        auto* verify = main.findChild<VerifyWindow*>();
        EXPECT_NE(verify, nullptr);
        Settle(*verify);
        return *verify;
    }
    static void Settle(VerifyWindow& verify)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return verify.Settled(); }, 10000));
    }

    // The window's findings, a line each, as the companion prints them.
    static std::string Lines(const VerifyWindow& verify)
    {
        std::string lines;
        for (const Finding& finding : verify.Found())
            lines += finding.text + "\n";
        return lines;
    }
    static std::vector<std::string> Kinds(const VerifyWindow& verify)
    {
        std::vector<std::string> kinds;
        for (const Finding& finding : verify.Found())
            kinds.push_back(finding.kind);
        return kinds;
    }
};

// The game's choice starts from the game folder's game, even for a one-file archive, and the
// window says what the companion says: which copies the game reads, an archive it never loads.
TEST_F(VerifyWindowTest, GivesTheFindingsOfTheCompanionForTheGameFoldersGame)
{
    for (const char* archive : {"models/mod.img", "models/extra.img"}) {
        SCOPED_TRACE(archive);
        test::ScriptedMain& main = Start({QString::fromStdString(work / archive)});
        VerifyWindow& verify = Verify(main);
        EXPECT_EQ(verify.game->currentText().toStdString(), "Vue du jeu : Vice City");
        test::ProcessResult cli = test::RunProcess({DUNVIK_CLI, "check", work / archive, "--game"});
        EXPECT_EQ(cli.exitCode, 1) << cli.err;
        EXPECT_EQ(Lines(verify), cli.out);
        EXPECT_THAT(Kinds(verify),
                    Contains(std::string(archive) == "models/mod.img" ? "game-conflict-used" : "game-not-loaded"));
        EXPECT_TRUE(main.errors.empty());
        window.reset();
    }
}

// An archive of the game folder that the game does not load, with a gap a delete left: the window
// names what it checked, groups the findings, leads to their entries, offers the rebuild that mends
// the gap, and follows the archive as it is rebuilt, reopened and closed.
TEST_F(VerifyWindowTest, ShowsGroupedFindingsThatFollowTheOpenArchive)
{
    test::ArchiveBuilder builder;
    builder.Add("zeta.dff", 1).Add("gone.txd", 1).Add("alpha.txd", 1).Add("beta.txd", 1);
    builder.entries.erase(builder.entries.begin() + 1);  // a gap, as a delete leaves it
    std::string gap = builder.Write(work / "models", "gap");
    test::ScriptedMain& main = Start();
    emit main.miCommands->aboutToShow();  // no archive: the rule leaves the rebuild disabled
    main.editor.DoOpenArchive(gap);       // opened as a drop opens it, with no menu opened since
    main.miSortName->trigger();           // the rows by name: row and index differ
    VerifyWindow& verify = Verify(main);
    EXPECT_EQ(verify.checked->text().toStdString(), "Archive : " + gap + " — vue du jeu : Vice City");

    // One group a kind, each open, its count in its name; the entry by name and index.
    std::map<std::string, QModelIndex> groups;
    for (int row = 0; row < verify.model->rowCount(); ++row) {
        QModelIndex group = verify.model->index(row, 0);
        groups[group.data(Qt::UserRole).toString().toStdString()] = group;
        EXPECT_TRUE(verify.findings->isExpanded(group)) << row;
    }
    ASSERT_TRUE(groups.count("game-layout") && groups.count("game-not-loaded") && groups.count("unnamed-space"));
    QModelIndex layout = groups["game-layout"];
    EXPECT_EQ(layout.data().toString().toStdString(), "Entrées que le jeu lira mal (ordre des données) (1)");
    ASSERT_EQ(verify.model->rowCount(layout), 1);
    QModelIndex alpha = verify.model->index(0, 0, layout);
    EXPECT_EQ(verify.model->index(0, 1, layout).data().toString(), "alpha.txd (#1)");

    // A double click makes the finding's entry the main window's current and only selected one.
    Select({1, 2});  // beta and zeta, by name
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(2, 0));
    emit verify.findings->doubleClicked(alpha);
    int current = main.lbDisplay->currentIndex().row();
    ASSERT_GE(current, 0);
    EXPECT_EQ(main.editor.GetFileIndex(current), 1);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{current});

    // The filter keeps what holds its text, its groups still open.
    verify.filter->setText("ALPHA");
    int kept = 0;
    for (int row = 0; row < verify.model->rowCount(); ++row) {
        QModelIndex group = verify.model->index(row, 0);
        EXPECT_TRUE(verify.findings->isExpanded(group));
        for (int child = 0; child < verify.model->rowCount(group); ++child, ++kept)
            EXPECT_TRUE(verify.model->index(child, 0, group).data().toString().contains("alpha") ||
                        verify.model->index(child, 1, group).data().toString().contains("alpha"));
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<int>(verify.Found().size()));
    EXPECT_EQ(verify.count->text().toStdString(), std::to_string(verify.Found().size()) + " problème(s) trouvé(s), " +
                                                      std::to_string(kept) + " affiché(s).");
    // The entry column counts too: "(#1)" is only there.
    verify.filter->setText("(#1)");
    EXPECT_GT(verify.model->Kept(), 0);
    verify.filter->clear();
    EXPECT_FALSE(verify.filter->geometry().intersects(verify.checked->geometry()));  // laid out, not over the rest

    // The rebuild mends the gap; the window checks the rebuilt archive by itself.
    ASSERT_TRUE(verify.rebuild->isVisibleTo(&verify));
    main.confirmations = {Answer::Yes};
    verify.rebuild->click();
    Settle(verify);
    EXPECT_THAT(Kinds(verify), ::testing::Not(Contains("game-layout")));
    EXPECT_THAT(Kinds(verify), Contains("game-not-loaded"));
    EXPECT_FALSE(verify.rebuild->isVisibleTo(&verify));

    // Another archive opened: its own findings; the game's choice made again for it.
    verify.game->setCurrentIndex(0);
    main.editor.DoOpenArchive(work / "models/mod.img");
    Settle(verify);
    EXPECT_EQ(verify.checked->text().toStdString(),
              "Archive : " + work / "models/mod.img" + " — vue du jeu : Vice City");
    EXPECT_THAT(Kinds(verify), Contains("game-conflict-used"));

    // A check given up leaves the findings shown as they were.
    std::vector<Finding> before = verify.Found();
    verify.Refresh();
    EXPECT_FALSE(verify.Settled());
    EXPECT_TRUE(verify.cancel->isVisibleTo(&verify));
    verify.cancel->click();
    EXPECT_TRUE(verify.Settled());
    EXPECT_FALSE(verify.progress->isVisibleTo(&verify));
    QTest::qWait(200);
    EXPECT_EQ(verify.Found().size(), before.size());

    main.editor.CloseArchive();
    EXPECT_TRUE(verify.Found().empty());
    EXPECT_EQ(verify.checked->text(), "Aucune archive ouverte.");
    EXPECT_TRUE(main.errors.empty());
}

}  // namespace
}  // namespace dunvik
