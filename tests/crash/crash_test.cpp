// Kills the real companion at every call that changes a file, during each changing command, then
// opens the archive once (which finishes or undoes the interrupted work) and checks that it holds
// the old archive or the new one, never a mix.
#include "crash_cases.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "syscall_killer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace dunvik {
namespace {

using test::Pattern;
using test::ReadAll;
using test::TempDir;
using namespace crash;

#ifdef __SANITIZE_ADDRESS__
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// A changing command, on an archive of two files or of one.
struct CrashCase {
    const char* command;
    bool ver2;
};

// How ctest and a failure name the case: the command and the archive's form.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.command << (c.ver2 ? ", one file" : ", two files"); }

class CrashTest : public ::testing::TestWithParam<CrashCase> {
protected:
    Sources sources;
    const Fixture& fixture = TheFixture(GetParam().ver2);
    Scenario scenario = MakeScenario(GetParam().command, sources, GetParam().ver2);
    std::set<std::string> cleanNames;
    std::set<std::vector<std::string>> repairsTried;

    std::vector<std::string> Command(const std::string& folder) const
    {
        std::string command = scenario.command.empty() ? GetParam().command : scenario.command;
        std::vector<std::string> argv{DUNVIK_CLI, command, folder + "/test.img"};
        argv.insert(argv.end(), scenario.args.begin(), scenario.args.end());
        return argv;
    }

    // Opens the archive as the next user would, then says what is wrong with what it shows; empty
    // when the archive is whole and old or new.
    std::string Problem(const std::string& folder) const
    {
        std::string img = folder + "/test.img";
        test::ProcessResult open = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
        if (open.exitCode != 0)
            return "the next open fails (exit " + std::to_string(open.exitCode) + "): " + open.err;
        Contents contents;
        try {
            contents = ReadContents(folder);
        } catch (const std::exception& error) {
            return error.what();
        }
        if (std::find(scenario.allowed.begin(), scenario.allowed.end(), contents) == scenario.allowed.end())
            return "the archive holds " + Describe(contents) +
                   ", expected one of the old or new states, the new being " + Describe(scenario.allowed.back());
        if (!GetParam().ver2 && !scenario.allowedDirs.empty() &&
            std::find(scenario.allowedDirs.begin(), scenario.allowedDirs.end(), ReadAll(folder + "/test.dir")) ==
                scenario.allowedDirs.end())
            return "the directory file is neither the old one nor the new one";
        // Nothing appended stays unnamed: a killed add's data are cut back.
        std::size_t kept = std::max(FixtureSize(), NamedDataEnd(folder));
        if (std::filesystem::file_size(img) > kept)
            return "the data file holds " + std::to_string(std::filesystem::file_size(img) - kept) +
                   " bytes past what the archive names and held before";
        test::ProcessResult again = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
        if (again.exitCode != 0 || !again.err.empty() || again.out != open.out)
            return "a second open still finds something to repair: " + again.err;
        for (const std::string& name : FolderNames(folder))
            if (!cleanNames.count(name))
                return "the file " + name + " is left beside the archive";
        return {};
    }

    // The fixture's data file as written, before any command.
    std::size_t FixtureSize() const
    {
        TempDir folder;
        fixture.Write(folder.path());
        return std::filesystem::file_size(folder / "test.img");
    }

    // What a command stopped by Ctrl-C says: an add, how many of its files it added, when it added some.
    std::string InterruptedText(const std::string& folder) const
    {
        std::size_t added = ReadContents(folder).size() - fixture.contents.size();
        if (std::string(GetParam().command) != "add" || added == 0)
            return "Interrompu.\n";
        return "Interrompu : " + std::to_string(added) + " fichier(s) sur " + std::to_string(scenario.args.size()) +
               " ajouté(s).\n";
    }

    // The repair that the next open makes after a kill is itself killed at each of its calls; the
    // open after that must still find the old or the new archive. The repair is also left to a
    // changing command, which makes it under its writer's lock before its own change. Each way of
    // repairing (the same calls on the same files) is tried once.
    void KillTheRepair(const std::string& folder, const std::string& at, std::vector<std::string>& faults)
    {
        auto copyInto = [&](const TempDir& copy) {
            for (const std::string& name : FolderNames(folder))
                std::filesystem::copy_file(folder + "/" + name, copy / name);
            return copy / "test.img";
        };
        auto open = [&](const TempDir& copy, test::KillPlan plan) {
            return test::RunAndKill({DUNVIK_CLI, "list", copyInto(copy), "--raw"}, plan);
        };
        TempDir probe;
        std::vector<std::string> repair;
        for (const test::FileCall& call : open(probe, {}).calls)
            repair.push_back(InFolder(call.text, probe.path()));
        if (!repairsTried.insert(repair).second)
            return;
        for (int k = 1; k <= static_cast<int>(repair.size()); ++k) {
            TempDir copy;
            open(copy, {k});
            if (std::string problem = Problem(copy.path()); !problem.empty())
                faults.push_back(at + ", then the repair killed at its call " + std::to_string(k) + ": " + problem);
        }
        TempDir changed;  // entry 0 keeps its name in every state of every case
        test::ProcessResult change = test::RunProcess({DUNVIK_CLI, "rename", copyInto(changed), "#0", "alpha.dff"});
        std::string problem = change.exitCode == 0 ? Problem(changed.path()) : "exit 1: " + change.err;
        if (!problem.empty())
            faults.push_back(at + ", then a rename as the next command: " + problem);
    }
};

TEST_P(CrashTest, EveryKillLeavesTheOldOrTheNewArchive)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    // A run to the end counts the calls and gives the state of a finished command.
    std::vector<test::FileCall> calls;
    {
        TempDir folder;
        fixture.Write(folder.path());
        test::KilledRun whole = test::RunAndKill(Command(folder.path()), {});
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        ASSERT_FALSE(whole.calls.empty());
        calls = whole.calls;
        for (test::FileCall& call : calls)
            call.text = InFolder(call.text, folder.path());
        cleanNames = FolderNames(folder.path());
        EXPECT_EQ(ReadContents(folder.path()), scenario.allowed.back());
        EXPECT_EQ(Problem(folder.path()), "");
    }

    // At each call: a kill before it, a kill after a torn write, and a Ctrl-C, which the command
    // must end with exit 1 and its French text, the archive as consistent as after a kill, or, once
    // it came after the commit, report done (exit 0) with the change whole. A
    // sanitized program starts ten times slower: it is only killed before each call, and the
    // repairs are left whole.
    std::vector<std::string> faults;
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
        const test::FileCall& call = calls[static_cast<std::size_t>(k - 1)];
        for (test::KillPlan plan :
             {test::KillPlan{k, false}, test::KillPlan{k, true}, test::KillPlan{k, false, SIGINT}}) {
            if ((plan.tearWrite && call.tornLength == 0) || (Sanitized && (plan.tearWrite || plan.signal != SIGKILL)))
                continue;
            TempDir folder;
            fixture.Write(folder.path());
            test::KilledRun run = test::RunAndKill(Command(folder.path()), plan);
            std::string at = std::string(plan.signal == SIGINT ? "SIGINT" : "killed") + " at call " +
                             std::to_string(k) + "/" + std::to_string(calls.size()) + " " + call.text +
                             (plan.tearWrite ? " torn after " + std::to_string(call.tornLength) + " bytes" : "");
            if (plan.signal == SIGINT && run.exitCode == 0) {
                if (Contents now = ReadContents(folder.path()); now != scenario.allowed.back())
                    faults.push_back(at + ": reported done, but the archive holds " + Describe(now));
                continue;
            }
            if (plan.signal == SIGINT && (run.exitCode != 1 || run.err != InterruptedText(folder.path()))) {
                faults.push_back(at + ": it ended with exit " + std::to_string(run.exitCode) + ": " + run.err);
                continue;
            }
            if (plan.signal == SIGKILL && !run.killed && run.exitCode != 0) {
                faults.push_back(at + ": it ended by itself with exit " + std::to_string(run.exitCode) + ": " +
                                 run.err);
                continue;
            }
            if (plan.signal == SIGKILL && !Sanitized)
                KillTheRepair(folder.path(), at, faults);
            if (std::string problem = Problem(folder.path()); !problem.empty())
                faults.push_back(at + ": " + problem);
        }
    }
    std::string report;
    for (std::size_t i = 0; i < faults.size() && i < 20; ++i)
        report += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " of the kills of '" << GetParam().command << "' (" << calls.size()
                                << " calls) left a broken archive:" << report;
}

// A texture dictionary's change is all or nothing: a Ctrl-C while the pictures are read and the
// textures made (before the first call that changes a file), or at the first write of the new
// dictionary into the data file, stops it with exit 1 and the archive as it was.
class TextureInterruption : public CrashTest {};

TEST_P(TextureInterruption, ACtrlCBeforeTheChangeIsWrittenStopsItWithTheArchiveAsItWas)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    std::vector<test::FileCall> calls;
    {
        TempDir folder;
        fixture.Write(folder.path());
        calls = test::RunAndKill(Command(folder.path()), {}).calls;
        for (test::FileCall& call : calls)
            call.text = InFolder(call.text, folder.path());
    }
    TempDir before;
    fixture.Write(before.path());
    auto dataWrite = std::find_if(calls.begin(), calls.end(),
                                  [](const test::FileCall& call) { return call.text.starts_with("write(test.img,"); });
    ASSERT_NE(dataWrite, calls.end());
    for (int k : {1, static_cast<int>(dataWrite - calls.begin()) + 1}) {
        SCOPED_TRACE("SIGINT at " + calls[static_cast<std::size_t>(k - 1)].text);
        TempDir folder;
        fixture.Write(folder.path());
        test::KilledRun run = test::RunAndKill(Command(folder.path()), {k, false, SIGINT});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Interrompu.\n");
        test::RunProcess({DUNVIK_CLI, "list", folder / "test.img"});
        EXPECT_EQ(Describe(ReadContents(folder.path())), Describe(fixture.contents));
        EXPECT_TRUE(ReadAll(folder / "test.img") == ReadAll(before / "test.img")) << "the data file changed";
    }
}

// A Ctrl-C part-way through the copy of an entry of several MiB, at the middle one of the calls
// that write into a file whose path starts with `target`: the command stops there, ends with
// exit 1 and its French text.
// `reset` puts the files back as they were before each run.
void InterruptMidCopy(const std::vector<std::string>& argv, const std::string& target,
                      const std::function<void()>& reset)
{
    std::vector<int> copies;
    reset();
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].text.find("> " + target) != std::string::npos || calls[i].text.starts_with("write(" + target))
            copies.push_back(static_cast<int>(i) + 1);
    EXPECT_GE(copies.size(), 2u) << "the copy into " << target << " takes one call";
    reset();
    test::KilledRun run = test::RunAndKill(argv, {copies.empty() ? 1 : copies[copies.size() / 2], false, SIGINT});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Interrompu.\n");
}

class Interruption : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::CanTraceSystemCalls())
            GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
        // Entries of several MiB, stored in reverse order, with a hole between two of them.
        builder.img = Pattern(SectorSize, 40);
        for (int i = 3; i >= 0; --i)
            builder.AddBytes("big" + std::to_string(i) + ".dff", Pattern(3 << 20, 41 + i));
        std::reverse(builder.entries.begin(), builder.entries.end());
        builder.entries.insert(builder.entries.begin() + 1, test::MakeEntry("small.txd", 0, 1));
        img = builder.Write(folder.path());
    }

    TempDir folder;
    test::ArchiveBuilder builder;
    std::string img;
};

TEST_F(Interruption, CtrlCDuringARebuildPutsTheArchiveBackAsItWas)
{
    std::string data = ReadAll(img), directory = ReadAll(folder / "test.dir");
    InterruptMidCopy({DUNVIK_CLI, "rebuild", img}, folder / "", [&] { builder.Write(folder.path()); });
    EXPECT_EQ(FolderNames(folder.path()), (std::set<std::string>{"test.img", "test.dir"}));
    EXPECT_TRUE(ReadAll(img) == data);
    EXPECT_EQ(ReadAll(folder / "test.dir"), directory);
}

TEST_F(Interruption, CtrlCDuringAnImportPutsTheArchiveBackAsItWas)
{
    std::string data = ReadAll(img), directory = ReadAll(folder / "test.dir");
    TempDir mod;
    test::WriteAll(mod / "BIG1.DFF", Pattern(5 << 20, 50));
    InterruptMidCopy({DUNVIK_CLI, "import", img, mod / "BIG1.DFF"}, folder / "", [&] { builder.Write(folder.path()); });
    EXPECT_EQ(FolderNames(folder.path()), (std::set<std::string>{"test.img", "test.dir"}));
    EXPECT_TRUE(ReadAll(img) == data);
    EXPECT_EQ(ReadAll(folder / "test.dir"), directory);
}

// Another program appends to a source while the import copies it, after the import measured it:
// what the copy took is not the file as it is now, so the import fails and changes nothing.
TEST_F(Interruption, ASourceThatGrowsDuringItsCopyFailsTheImportWithTheArchiveAsBefore)
{
    std::string data = ReadAll(img), directory = ReadAll(folder / "test.dir");
    TempDir mod;
    std::string source = mod / "BIG1.DFF";
    test::WriteAll(source, Pattern(3 << 20, 53));
    // The source takes big1's place, after big0 and small's sector: once the new data file holds the
    // source's first MiB, the copy is under way.
    std::string newImg = folder / ".test.img.dunvik-new-img";
    std::int64_t written = 0;
    bool grown = false;
    test::KilledRun run = test::RunAndKill({DUNVIK_CLI, "import", img, source}, {}, [&](const test::FileCall& call) {
        std::string write = "write(" + newImg + ", ";
        if (!call.text.starts_with(write))
            return;
        if (!grown && written >= (4 << 20) + SectorSize) {
            std::ofstream(source, std::ios::app) << "more";
            grown = true;
        }
        written += std::stoll(call.text.substr(write.size()));
    });
    ASSERT_TRUE(grown) << "the new data file is written in one call";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Le fichier '" + source + "' a changé pendant l'importation.\n");
    EXPECT_EQ(FolderNames(folder.path()), (std::set<std::string>{"test.img", "test.dir"}));
    EXPECT_TRUE(ReadAll(img) == data);
    EXPECT_EQ(ReadAll(folder / "test.dir"), directory);
}

// Another program, ignoring the lock, cuts the new data file short once the rebuild has written it,
// just before it is flushed: what the rebuild summed is not the file, so it fails and the archive,
// of either form, stays as it was.
TEST_F(Interruption, ANewDataFileCutShortBeneathTheRebuildFailsItWithTheArchiveAsBefore)
{
    for (bool ver2 : {false, true}) {
        SCOPED_TRACE(ver2 ? "one file" : "two files");
        TempDir archive;
        std::string path = ver2 ? builder.WriteVer2(archive.path()) : builder.Write(archive.path());
        std::set<std::string> names = FolderNames(archive.path());
        std::string data = ReadAll(path);
        std::string newImg = archive / ".test.img.dunvik-new-img";
        bool cut = false;
        test::KilledRun run = test::RunAndKill({DUNVIK_CLI, "rebuild", path}, {}, [&](const test::FileCall& call) {
            if (!cut && call.text.starts_with("fsync(" + newImg)) {
                std::filesystem::resize_file(newImg, std::filesystem::file_size(newImg) - SectorSize);
                cut = true;
            }
        });
        ASSERT_TRUE(cut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Lecture au-delà de la fin de fichier.\n");
        EXPECT_EQ(FolderNames(archive.path()), names);
        EXPECT_TRUE(ReadAll(path) == data);
    }
}

// Up to the rename that commits it, an import has changed nothing the user can see: a Ctrl-C at any
// call before that one, the flushes included, must leave the archive as it was.
TEST_F(Interruption, CtrlCAnywhereBeforeTheCommitOfAnImportPutsTheArchiveBackAsItWas)
{
    std::string data = ReadAll(img), directory = ReadAll(folder / "test.dir");
    TempDir mod;
    test::WriteAll(mod / "small.txd", Pattern(100, 51));
    std::vector<std::string> argv{DUNVIK_CLI, "import", img, mod / "small.txd"};
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    builder.Write(folder.path());
    auto commit = std::find_if(calls.begin(), calls.end(), [](const test::FileCall& call) {
        return call.text.find("dunvik-manifest)") != std::string::npos;  // the rename that commits
    });
    ASSERT_NE(commit, calls.end());
    for (int k = 1; k <= static_cast<int>(commit - calls.begin()); ++k) {
        SCOPED_TRACE("SIGINT at " + calls[static_cast<std::size_t>(k - 1)].text);
        test::KilledRun run = test::RunAndKill(argv, {k, false, SIGINT});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Interrompu.\n");
        EXPECT_EQ(FolderNames(folder.path()), (std::set<std::string>{"test.img", "test.dir"}));
        EXPECT_TRUE(ReadAll(img) == data);
        EXPECT_EQ(ReadAll(folder / "test.dir"), directory);
        builder.Write(folder.path());
    }
}

// A Ctrl-C during the rename that publishes a change finds it made: the command finishes and says
// so, and a script that would retry a failure does not make it twice.
TEST_F(Interruption, CtrlCAtTheCommittingRenameReportsTheChangeDone)
{
    TempDir mod;
    test::WriteAll(mod / "new.txd", Pattern(100, 52));
    struct Case {
        std::string command;
        std::string committingRename;  // the end of the call's text
    };
    for (const Case& c : {Case{"import", "dunvik-manifest)"}, Case{"add", "/test.dir)"}}) {
        SCOPED_TRACE(c.command);
        builder.Write(folder.path());
        std::vector<std::string> argv{DUNVIK_CLI, c.command, img, mod / "new.txd"};
        std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
        auto commit = std::find_if(calls.begin(), calls.end(), [&](const test::FileCall& call) {
            return call.text.starts_with("rename") && call.text.ends_with(c.committingRename);
        });
        ASSERT_NE(commit, calls.end());
        builder.Write(folder.path());
        test::KilledRun run = test::RunAndKill(argv, {static_cast<int>(commit - calls.begin()) + 1, false, SIGINT});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        std::vector<TDirEntry> entries = test::ReadDir(folder / "test.dir");
        ASSERT_EQ(entries.size(), builder.entries.size() + 1);
        EXPECT_EQ(EntryName(entries.back()), "new.txd");
    }
}

// A Ctrl-C at any call of an add of 40 files, on both forms: the files copied whole before it stay
// added, and the command says how many, so that a script starting it again does not add them twice.
TEST(AddInterruption, CtrlCSaysHowManyFilesWereAdded)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    TempDir sources;
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(sources / ("f" + std::to_string(i) + ".dff"));
        test::WriteAll(files.back(), Pattern(3000, 60 + i));
    }
    for (bool ver2 : {false, true}) {
        const Fixture& fixture = TheFixture(ver2);
        TempDir folder;
        std::vector<std::string> argv{DUNVIK_CLI, "add", folder / "test.img"};
        argv.insert(argv.end(), files.begin(), files.end());
        fixture.Write(folder.path());
        std::size_t calls = test::RunAndKill(argv, {}).calls.size();
        std::set<std::size_t> counts;
        for (std::size_t k = 1; k < calls; k += std::max<std::size_t>(1, calls / 12)) {
            SCOPED_TRACE(std::string(ver2 ? "one file" : "two files") + ", SIGINT at call " + std::to_string(k));
            fixture.Write(folder.path());
            test::KilledRun run = test::RunAndKill(argv, {static_cast<int>(k), false, SIGINT});
            Contents now = ReadContents(folder.path());
            std::size_t added = now.size() - fixture.contents.size();
            counts.insert(added);
            if (run.exitCode == 0) {
                EXPECT_EQ(added, 40u);
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, added == 0
                                   ? std::string("Interrompu.\n")
                                   : "Interrompu : " + std::to_string(added) + " fichier(s) sur 40 ajouté(s).\n");
            for (std::size_t i = 0; i < added; ++i)
                EXPECT_EQ(now[fixture.contents.size() + i].bytes, Sectors(Pattern(3000, 60 + static_cast<int>(i))));
        }
        EXPECT_GT(counts.size(), 2u) << "the signals came at too few places of the copy";
    }
}

TEST_F(Interruption, CtrlCDuringAnExtractRemovesTheFileCutShort)
{
    TempDir out;
    std::vector<std::string> argv{DUNVIK_CLI, "extract", img, out.path()};
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    // Directory order: big0, small, big1, big2, big3; each file is put in place when whole.
    auto placed = std::find_if(calls.begin(), calls.end(), [](const test::FileCall& call) {
        return call.text.find("/big1.dff)") != std::string::npos;
    });
    ASSERT_NE(placed, calls.end());
    for (const std::string& name : FolderNames(out.path()))
        std::filesystem::remove(out / name);
    // The second of the calls that copy big2.
    test::KilledRun run = test::RunAndKill(argv, {static_cast<int>(placed - calls.begin()) + 3, false, SIGINT});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Interrompu.\n");
    EXPECT_EQ(FolderNames(out.path()), (std::set<std::string>{"big0.dff", "small.txd", "big1.dff"}));
    EXPECT_TRUE(ReadAll(out / "big1.dff") == Pattern(3 << 20, 42));
}

// An extract killed while it writes an entry leaves no file cut short under the entry's name: over a
// file of the user's, that file as it was and at most our hidden work file, which the next extract
// into that folder removes; not one that a live writer holds, nor a file of the user's.
TEST_F(Interruption, AKilledExtractsWorkFileGoesWithTheNextExtract)
{
    TempDir out;
    test::WriteAll(out / "big2.dff", "the user's old copy");
    std::vector<std::string> argv{DUNVIK_CLI, "extract", img, out.path(), "big2.dff"};
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    auto placing = std::find_if(calls.begin(), calls.end(), [](const test::FileCall& call) {
        return call.text.starts_with("rename") && call.text.find(".dunvik-out-") != std::string::npos;
    });
    ASSERT_NE(placing, calls.end());
    for (int k = 1; k <= static_cast<int>(placing - calls.begin()) + 1; ++k) {
        SCOPED_TRACE("killed at " + calls[static_cast<std::size_t>(k - 1)].text);
        test::WriteAll(out / "big2.dff", "the user's old copy");
        test::RunAndKill(argv, {k});
        EXPECT_EQ(ReadAll(out / "big2.dff"), "the user's old copy");
        for (const std::string& name : FolderNames(out.path()))
            EXPECT_TRUE(name == "big2.dff" || name.starts_with(".big2.dff.dunvik-out-")) << name;
    }
    EXPECT_EQ(FolderNames(out.path()).size(), 2u);  // the kill at the rename left the work file
    test::WriteAll(out / ".big1.dff.dunvik-out-Ab12Cd", "another extract at work");
    test::WriteAll(out / ".big0.dff.dunvik-out", "the user's");
    {
        test::ExclusiveLockHolder live(out / ".big1.dff.dunvik-out-Ab12Cd");
        test::ProcessResult again = test::RunProcess({DUNVIK_CLI, "extract", img, out.path(), "small.txd"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
    }
    EXPECT_EQ(FolderNames(out.path()),
              (std::set<std::string>{"big2.dff", "small.txd", ".big1.dff.dunvik-out-Ab12Cd", ".big0.dff.dunvik-out"}));
}

// A rebuild whose second rename fails (the directory file across file systems) has committed: the
// next open finishes it and says that a command had failed, not that one was interrupted.
TEST_F(Interruption, ARebuildThatFailsPastItsCommitIsFinishedAndToldAsAFailure)
{
    std::vector<std::string> argv{DUNVIK_CLI, "rebuild", img};
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    auto second = std::find_if(calls.begin(), calls.end(), [](const test::FileCall& call) {
        return call.text.starts_with("rename") && call.text.ends_with("/test.dir)");
    });
    ASSERT_NE(second, calls.end());
    builder.Write(folder.path());
    test::KilledRun failed =
        test::RunAndKill(argv, {static_cast<int>(second - calls.begin()) + 1, false, SIGKILL, EXDEV});
    EXPECT_EQ(failed.exitCode, 1);
    test::ProcessResult open = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
    EXPECT_EQ(open.exitCode, 0);
    EXPECT_EQ(open.err, "Archive réparée : une commande qui avait échoué après avoir fait son changement a été "
                        "terminée.\n");
    EXPECT_EQ(FolderNames(folder.path()), (std::set<std::string>{"test.img", "test.dir"}));
    std::vector<TDirEntry> rebuilt = test::ReadDir(folder / "test.dir");
    ASSERT_EQ(rebuilt.size(), builder.entries.size());
    EXPECT_EQ(rebuilt[0].Offset, 0);  // packed
    EXPECT_EQ(test::RunProcess({DUNVIK_CLI, "list", img, "--raw"}).err, "");
}

// A run of the companion during which another program acted once, while the companion was stopped
// before its rename onto a file named `name`; `stopped` says whether it made such a rename.
struct StoppedRun : test::KilledRun {
    bool stopped = false;
};

StoppedRun RunStoppedBeforeRenameOnto(const std::vector<std::string>& argv, const std::string& name,
                                      const std::function<void()>& meanwhile)
{
    StoppedRun run;
    static_cast<test::KilledRun&>(run) = test::RunAndKill(argv, {}, [&](const test::FileCall& call) {
        if (!run.stopped && call.text.starts_with("rename") && call.text.ends_with("/" + name + ")")) {
            meanwhile();
            run.stopped = true;
        }
    });
    return run;
}

// Another program makes one of the archive's names between the calls of a create, just before the
// create renames its own file there: the create fails, naming it, and takes back every file it wrote,
// the data file it had already put in place included; the other program's file stays.
TEST(CreateRace, ANameTakenMidwayIsReportedAndNothingOfTheCreateStays)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    for (const char* taken : {"new.img", "new.dir"}) {
        SCOPED_TRACE(taken);
        TempDir folder;
        StoppedRun run = RunStoppedBeforeRenameOnto({DUNVIK_CLI, "create", folder / "new.img"}, taken,
                                                    [&] { test::WriteAll(folder / taken, "theirs"); });
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Le fichier existe déjà : " + (folder / taken) + "\n");
        EXPECT_EQ(FolderNames(folder.path()), std::set<std::string>{taken});
        EXPECT_EQ(ReadAll(folder / taken), "theirs");
    }
}

// A second create of the same archive runs to its end while the first is stopped before one of its
// renames: it finds the first at work and says so, the first makes the archive, whole.
TEST(CreateRace, ACreateRunWhileAnotherIsMidwayLeavesAnArchiveWhenOneSaysItMadeIt)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    for (const char* form : {"--ver2", ""}) {
        for (const char* renamed : {"new.img", "new.dir"}) {
            if (*form && std::string(renamed) == "new.dir")
                continue;  // one file, one rename
            SCOPED_TRACE(std::string(form) + " " + renamed);
            TempDir folder;
            std::vector<std::string> argv{DUNVIK_CLI, "create", folder / "new.img"};
            if (*form)
                argv.push_back(form);
            test::ProcessResult second;
            StoppedRun first = RunStoppedBeforeRenameOnto(argv, renamed, [&] { second = test::RunProcess(argv); });
            ASSERT_TRUE(first.stopped);
            EXPECT_EQ(first.exitCode, 0) << first.err;
            EXPECT_EQ(second.err, "L'archive est utilisée par un autre programme.\n");
            std::set<std::string> names{"new.img"};
            if (!*form)
                names.insert("new.dir");
            EXPECT_EQ(FolderNames(folder.path()), names) << "first: " << first.err << "second: " << second.err;
        }
    }
}

// A create killed at any of its calls leaves nothing beside the name once it is opened: the open
// finishes the archive or removes what the create wrote.
TEST(CreateKilled, TheNextOpenLeavesNoWorkFile)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the kill harness traces x86-64 system calls only";
    for (const char* form : {"--ver2", ""}) {
        std::vector<std::string> argv{DUNVIK_CLI, "create", "{}"};
        if (*form)
            argv.push_back(form);
        TempDir probe;
        argv[2] = probe / "new.img";
        std::size_t calls = test::RunAndKill(argv, {}).calls.size();
        for (std::size_t k = 1; k <= calls; ++k) {
            SCOPED_TRACE(std::string(form) + " killed at call " + std::to_string(k));
            TempDir folder;
            argv[2] = folder / "new.img";
            test::RunAndKill(argv, {static_cast<int>(k)});
            test::RunProcess({DUNVIK_CLI, "list", folder / "new.img"});
            for (const std::string& name : FolderNames(folder.path()))
                EXPECT_EQ(name.find(".dunvik-"), std::string::npos) << name;
        }
    }
}

// A case's name in ctest: the command, with the form of its archive.
std::string CaseName(const ::testing::TestParamInfo<CrashCase>& info)
{
    std::string name = std::string(info.param.ver2 ? "Ver2_" : "") + info.param.command;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(ChangingCommands, CrashTest,
                         ::testing::Values(CrashCase{"add", false}, CrashCase{"replace", false},
                                           CrashCase{"rename", false}, CrashCase{"delete", false},
                                           CrashCase{"rebuild", false}, CrashCase{"import", false},
                                           CrashCase{"add", true}, CrashCase{"replace", true},
                                           CrashCase{"rename", true}, CrashCase{"delete", true},
                                           CrashCase{"rebuild", true}, CrashCase{"import", true},
                                           CrashCase{"texture-put", false}, CrashCase{"texture-put-grow", false},
                                           CrashCase{"texture-put", true}, CrashCase{"texture-put-grow", true},
                                           CrashCase{"texture-put-new", false}, CrashCase{"texture-put-new", true}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(TextureCommands, TextureInterruption,
                         ::testing::Values(CrashCase{"texture-put", false}, CrashCase{"texture-put-grow", false},
                                           CrashCase{"texture-put", true}, CrashCase{"texture-put-grow", true},
                                           CrashCase{"texture-put-new", false}, CrashCase{"texture-put-new", true}),
                         CaseName);

}  // namespace
}  // namespace dunvik
