// Installing and uninstalling a mod across two archives and files, killed at each call that changes
// a file: the next command (on the game folder, or an open of one of the archives) finishes or undoes
// the whole of it, and the game folder holds what it held before or after, never a mix.
#include "crash_cases.h"
#include "power_cut_tree.h"
#include "support/game_folder_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "syscall_killer.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using namespace crash;
using Contents = std::map<std::string, std::string>;

// A San Andreas folder with gta3.img of two files and a.img of one, and a mod that changes both and a
// file, and adds an entry and a file; the user's data folder of its own.
struct ModCase {
    TempDir root;
    TempDir data;
    TempDir mod;

    ModCase()
    {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        test::WriteGameFile(root.path(), "data/default.dat", "# default\r\n");
        test::WriteGameFile(root.path(), "data/gta.dat", "IMG MODELS\\A.IMG\r\n");
        test::WriteGameFile(root.path(), "data/handling.cfg", "the game's handling");
        test::MakeGameArchive(root / "models/gta3.img", {"car.dff", "bike.txd"}, false);
        test::MakeGameArchive(root / "models/a.img", {"only.col", "other.dff"}, true);
        test::MakeGameArchive(root / "models/gta_int.img", {}, true);
        test::WriteGameFile(mod.path(), "models/gta3.img/car.dff", test::Pattern(3000, 5));
        test::WriteGameFile(mod.path(), "models/gta3.img/new.dff", "a new model");
        test::WriteGameFile(mod.path(), "models/a.img/only.col", test::Pattern(5000, 6));
        test::WriteGameFile(mod.path(), "data/handling.cfg", "the mod's handling");
        test::WriteGameFile(mod.path(), "data/added.txt", "a new file");
    }
    std::vector<std::string> Install() const
    {
        return {DUNVIK_CLI, "game", root.path(), "install", mod.path(), "--name=cars"};
    }
    std::vector<std::string> Uninstall() const { return {DUNVIK_CLI, "game", root.path(), "uninstall", "cars"}; }
    Contents Now() const { return test::GameFolderContents(root.path()); }
    bool Listed() const
    {
        return test::RunProcess({DUNVIK_CLI, "game", root.path(), "mods"}).out.find("1. cars,") != std::string::npos;
    }
    std::string StoreFolder() const
    {
        for (const fs::directory_entry& item : fs::directory_iterator(data / "Dunvik/mods"))
            return item.path().string() + "/";
        return {};
    }
    // What the store keeps besides the installed mods' folders and its lock.
    std::vector<std::string> StoreLeftovers() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& item : fs::recursive_directory_iterator(data.path())) {
            std::string name = item.path().filename().string();
            if (name == "transaction" || name.starts_with(".new-") || name.starts_with(".old-") ||
                name.ends_with(".new"))
                found.push_back(item.path().string());
        }
        return found;
    }
};

class ModsCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CanTraceSystemCalls())
            GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    }

    // Kills `command` (of a case made by `prepare`) at each of its calls, then runs one of the next
    // commands a user may run, and checks that the game folder holds `before` or `after` and that the
    // mod is listed exactly when it holds `after`.
    void KillAtEveryCall(bool uninstall)
    {
        Contents before, after;
        std::vector<test::FileCall> calls;
        {
            ModCase whole;
            Contents original = whole.Now();
            if (uninstall) {
                ASSERT_EQ(test::RunProcess(whole.Install()).exitCode, 0);
            }
            before = whole.Now();
            test::KilledRun run = test::RunAndKill(uninstall ? whole.Uninstall() : whole.Install(), {});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            after = whole.Now();
            ASSERT_NE(before, after);
            ASSERT_EQ(uninstall ? after : before, original);
            calls = run.calls;
        }
        ASSERT_GE(calls.size(), 20u);
        std::vector<std::string> faults;
        int settledByOpen = 0, settledByGame = 0;
        for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
            for (test::KillPlan plan :
                 {test::KillPlan{k, false}, test::KillPlan{k, true}, test::KillPlan{k, false, SIGINT}}) {
                const test::FileCall& call = calls[static_cast<std::size_t>(k - 1)];
                if (plan.tearWrite && call.tornLength == 0)
                    continue;
                ModCase game;
                if (uninstall)
                    test::RunProcess(game.Install());
                test::KilledRun run = test::RunAndKill(uninstall ? game.Uninstall() : game.Install(), plan);
                std::string at = std::string(plan.signal == SIGINT ? "Ctrl-C" : "killed") + " at " + std::to_string(k) +
                                 " " + call.text + (plan.tearWrite ? " torn" : "");
                // A Ctrl-C stops the command, which undoes its work, or finds it committed and ends it.
                Contents ended = run.exitCode == 0 ? after : before;
                if (plan.signal == SIGINT && !(run.exitCode == 0 || (run.exitCode == 1 && run.err == "Interrompu.\n")))
                    faults.push_back(at + ": exit " + std::to_string(run.exitCode) + " " + run.err);
                // The next command: the game folder's mods, or an open of one of the archives.
                test::ProcessResult next = k % 2 ? test::RunProcess({DUNVIK_CLI, "game", game.root.path(), "mods"})
                                                 : test::RunProcess({DUNVIK_CLI, "list", game.root / "models/a.img"});
                if (next.exitCode != 0)
                    faults.push_back(at + ": the next command failed: " + next.err);
                // It says what it did.
                if (plan.signal == SIGINT && next.err.find("interrompue") != std::string::npos)
                    faults.push_back(at + ": a command stopped by Ctrl-C left work to settle");
                if (next.err.find("interrompue du mod « cars » a été") != std::string::npos)
                    ++(k % 2 ? settledByGame : settledByOpen);
                if (fs::exists(game.StoreFolder() + "transaction"))
                    faults.push_back(at + ": the next command left the transaction pending");
                // With nothing pending, what is left beside an archive or in the store is no one's: the
                // next command on mods removes it, as the list does.
                bool listed = game.Listed();
                if (!game.StoreLeftovers().empty())
                    faults.push_back(at + ": left in the store: " + game.StoreLeftovers().front());
                Contents now;
                try {
                    now = game.Now();
                } catch (const std::exception& error) {
                    faults.push_back(at + ": the game folder cannot be read: " + error.what());
                    continue;
                }
                if (now != before && now != after)
                    faults.push_back(at + ": the game folder holds neither the state before nor after");
                else if (plan.signal == SIGINT && now != ended)
                    faults.push_back(at + ": the game folder does not hold what the command said");
                if (listed != (now == (uninstall ? before : after)))
                    faults.push_back(at + ": the list of mods does not tell what the game folder holds");
            }
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_GT(settledByOpen, 5);
        EXPECT_GT(settledByGame, 5);
    }

    // Records `command`, then for every power cut during it (each loss of what was not flushed yet)
    // writes the game folder and the data folder as the cut left them, runs the next command on the
    // game folder and checks that it holds `before` or `after`; once the command ended, `after`.
    void CutPowerAtEveryCall(bool uninstall)
    {
        ModCase game;
        if (uninstall) {
            ASSERT_EQ(test::RunProcess(game.Install()).exitCode, 0);
        }
        const Contents before = game.Now();
        std::vector<std::string> roots{game.root.path(), game.data.path()};
        TreeRecording trace;
        trace.start = TakeTree(roots);
        Tree last = trace.start;
        std::optional<test::FileCall> pending;
        test::KilledRun run =
            test::RunAndKill(uninstall ? game.Uninstall() : game.Install(), {}, [&](const test::FileCall& call) {
                Tree now = TakeTree(roots);
                // What came before the first call that the harness counts (folders made) is a step too.
                trace.steps.push_back(
                    TreeDifference(last, now, pending ? *pending : test::FileCall{"before its first call"}));
                last = std::move(now);
                pending = call;
            });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(pending);
        trace.steps.push_back(TreeDifference(last, TakeTree(roots), *pending));
        const Contents after = game.Now();
        ASSERT_NE(before, after);

        std::vector<std::string> faults;
        int variants = 0;
        for (std::size_t cut = 0; cut <= trace.steps.size(); ++cut) {
            for (const Loss& lost : TreeLossesAt(trace, cut)) {
                ++variants;
                std::string at = "cut before step " + std::to_string(cut + 1) + " (" +
                                 (cut < trace.steps.size() ? trace.steps[cut].text : "the end") + "), " +
                                 std::to_string(lost.size()) + " effects lost";
                std::map<std::string, std::string> cutState = TreeStateAt(trace, cut, lost);
                WriteTreeState(trace, cutState);
                test::ProcessResult next = test::RunProcess({DUNVIK_CLI, "game", game.root.path(), "mods"});
                if (next.exitCode != 0) {
                    faults.push_back(at + ": the next command failed: " + next.err);
                    continue;
                }
                bool listed = next.out.find("1. cars,") != std::string::npos;
                Contents now;
                try {
                    now = game.Now();
                } catch (const std::exception& error) {
                    faults.push_back(at + ": the game folder cannot be read: " + error.what() + " after " + next.err);
                    continue;
                }
                if (now != before && now != after)
                    faults.push_back(at + ": the game folder holds neither the state before nor after");
                else if (cut == trace.steps.size() && now != after)
                    faults.push_back(at + ": the command ended, but the game folder does not hold its work");
                if (listed != (now == (uninstall ? before : after)))
                    faults.push_back(at + ": the list of mods does not tell what the game folder holds");
                if (!game.StoreLeftovers().empty())
                    faults.push_back(at + ": left in the store: " + game.StoreLeftovers().front());
            }
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_GT(variants, static_cast<int>(trace.steps.size()));
    }
};

TEST_F(ModsCrashTest, AKilledInstallIsFinishedOrUndoneWhole) { KillAtEveryCall(false); }

TEST_F(ModsCrashTest, APowerCutDuringAnInstallLeavesItFinishedOrUndoneWhole) { CutPowerAtEveryCall(false); }

TEST_F(ModsCrashTest, APowerCutDuringAnUninstallLeavesItFinishedOrUndoneWhole) { CutPowerAtEveryCall(true); }

TEST_F(ModsCrashTest, AKilledUninstallIsFinishedOrUndoneWhole) { KillAtEveryCall(true); }

}  // namespace
}  // namespace dunvik
