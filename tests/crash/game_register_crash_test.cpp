// Registering an archive with the game, under a kill, a Ctrl-C, a power cut and a second program
// that changes the data file meanwhile: the data file is always the old one or the new one, whole.
#include "crash_cases.h"
#include "power_cut_model.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "syscall_killer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using namespace crash;
using ::testing::HasSubstr;
using test::ReadAll;
using test::TempDir;

const std::string OldData = "# gta.dat\r\nIMG MODELS\\A.IMG\r\nIDE DATA\\X.IDE\r\n";
const std::string NewData = "# gta.dat\r\nIMG MODELS\\A.IMG\r\nIMG models\\mod.img\r\nIDE DATA\\X.IDE\r\n";
const std::set<std::string> DataNames{"default.dat", "gta.dat"};

// A San Andreas folder, and the command that registers models/mod.img with it.
struct GameFolderCase {
    TempDir root;
    std::string data = root / "data/gta.dat";

    GameFolderCase()
    {
        test::WriteGameFile(root.path(), "data/default.dat", "# default\r\n");
        test::WriteGameFile(root.path(), "data/gta.dat", OldData);
        for (const char* name : {"gta3", "gta_int", "player", "a", "mod"})
            test::MakeGameArchive(root / ("models/" + std::string(name) + ".img"), {}, true);
    }
    std::vector<std::string> Register() const
    {
        return {DUNVIK_CLI, "game", root.path(), "register", root / "models/mod.img"};
    }
};

class GameRegisterCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CanTraceSystemCalls())
            GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    }
};

TEST_F(GameRegisterCrashTest, EveryKillOrCtrlCLeavesTheOldOrTheNewDataFile)
{
    std::vector<test::FileCall> calls;
    {
        GameFolderCase whole;
        test::KilledRun run = test::RunAndKill(whole.Register(), {});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(ReadAll(whole.data), NewData);
        calls = run.calls;
    }
    ASSERT_GE(calls.size(), 4u);
    std::vector<std::string> faults;
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
        for (test::KillPlan plan :
             {test::KillPlan{k, false}, test::KillPlan{k, true}, test::KillPlan{k, false, SIGINT}}) {
            const test::FileCall& call = calls[static_cast<std::size_t>(k - 1)];
            if (plan.tearWrite && call.tornLength == 0)
                continue;
            GameFolderCase game;
            test::KilledRun run = test::RunAndKill(game.Register(), plan);
            std::string at = std::string(plan.signal == SIGINT ? "SIGINT" : "killed") + " at " + call.text +
                             (plan.tearWrite ? " torn" : "");
            std::string data = ReadAll(game.data);
            if (data != OldData && data != NewData)
                faults.push_back(at + ": the data file holds " + data);
            if (plan.signal == SIGINT && !(run.exitCode == 1 && run.err == "Interrompu.\n" && data == OldData) &&
                !(run.exitCode == 0 && data == NewData))
                faults.push_back(at + ": exit " + std::to_string(run.exitCode) + " " + run.err);
            // The next register finishes the work, or finds it done, and nothing is left beside.
            test::ProcessResult next = test::RunProcess(game.Register());
            if (ReadAll(game.data) != NewData || (next.exitCode != 0 && data == OldData))
                faults.push_back(at + ": the next register: " + next.err);
            if (FolderNames(game.root / "data") != DataNames)
                faults.push_back(at + ": files are left in the data folder");
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(GameRegisterCrashTest, EveryPowerCutLeavesTheOldOrTheNewDataFile)
{
    GameFolderCase game;
    std::string folder = game.root / "data";
    Recording trace;
    trace.start = TakeSnapshot(folder);
    Snapshot last = trace.start;
    std::optional<test::FileCall> pending;
    test::KilledRun run = test::RunAndKill(game.Register(), {}, [&](const test::FileCall& call) {
        Snapshot now = TakeSnapshot(folder);
        if (pending)
            trace.steps.push_back(Difference(last, now, *pending, folder));
        last = std::move(now);
        pending = call;
    });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(pending);
    trace.steps.push_back(Difference(last, TakeSnapshot(folder), *pending, folder));

    std::vector<std::string> faults;
    for (std::size_t cut = 0; cut <= trace.steps.size(); ++cut) {
        for (const Loss& lost : LossesAt(trace, cut)) {
            FolderState state = StateAt(trace, cut, lost);
            std::string at = "cut before step " + std::to_string(cut + 1) + ", " + DescribeLost(trace, lost);
            auto data = state.find("gta.dat");
            if (data == state.end())
                faults.push_back(at + ": no data file");
            else if (cut == trace.steps.size() ? data->second != NewData
                                               : data->second != OldData && data->second != NewData)
                faults.push_back(at + ": the data file holds " + data->second);
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(GameRegisterCrashTest, AChangeByAnotherProgramWhileTheNewFileIsWrittenIsNotOverwritten)
{
    GameFolderCase game;
    const std::string theirs = OldData + "IMG MODELS\\THEIRS.IMG\r\n";
    bool changed = false;
    test::KilledRun run = test::RunAndKill(game.Register(), {}, [&](const test::FileCall& call) {
        if (!changed && call.text.find("dunvik-new") != std::string::npos) {
            test::WriteAll(game.data, theirs);
            changed = true;
        }
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("a été modifié par un autre programme depuis sa lecture : rien n'a été changé.\n"));
    EXPECT_EQ(ReadAll(game.data), theirs);
    EXPECT_EQ(FolderNames(game.root / "data"), DataNames);
}

}  // namespace
}  // namespace dunvik
