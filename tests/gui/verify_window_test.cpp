// Outils > Vérifier l'archive beside `check --game` of the real companion, in a Vice City folder.
#include "gui/verify_window.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/window_harness.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <gmock/gmock.h>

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
        return *verify;
    }

    // The window's findings, a line each, as the companion prints them.
    static std::string Lines(const VerifyWindow& verify)
    {
        std::string lines;
        for (int row = 0; row < verify.findings->count(); ++row)
            lines += verify.findings->item(row)->text().toStdString() + "\n";
        return lines;
    }
    static std::vector<std::string> Kinds(const VerifyWindow& verify)
    {
        std::vector<std::string> kinds;
        for (int row = 0; row < verify.findings->count(); ++row)
            kinds.push_back(verify.findings->item(row)->data(Qt::UserRole).toString().toStdString());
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

}  // namespace
}  // namespace dunvik
