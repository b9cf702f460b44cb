// Cuts the power, in effect, at every call that changes a file, during each changing command and
// during the repair of an interrupted one. The calls are recorded (the folder is looked at before
// each of them), and each cut gives the states that a file system may show after it: the calls up to
// the cut, with any of their effects that nothing had made durable yet lost. Data written to a file
// last until a flush of that file; names created, renamed or removed last until a flush of their
// folder; a file's new length may outlast the data that a lost write put in it. Each state is opened
// once and must show the old archive or the new one, never a mix, and what a command reported done
// must still be there.
#include "crash_cases.h"
#include "power_cut_model.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "syscall_killer.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

using namespace crash;
using test::ReadAll;
using test::TempDir;

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t StatesPerCase = 150;
#else
constexpr std::size_t StatesPerCase = 1500;
#endif

// One command of a case, run on the archive in turn.
struct Stage {
    std::vector<std::string> argv;  // "{}" stands for the archive's path
    int killAt = 0;                 // killed on entering this call (1-based), or run to its end
    std::vector<Contents> allowed;  // what a cut during it may leave, its finished state last
    std::vector<std::string> allowedDirs;
    // A create: before it there is no archive, and a state without one must let the next create
    // make it.
    bool creates = false;
};

struct Trace : Recording {
    // For each stage, the number of steps once it is over, and whether it ran to its end.
    std::vector<std::pair<std::size_t, bool>> stageEnds;
    // For each stage, what the archive held once it was over.
    std::vector<Contents> finished;
    // Files renamed into the archive's place while another process could still open them.
    std::vector<std::string> unlockedRenames;
};

// A rename that puts a file in the archive's place must find it locked by the writer: else a reader
// could open the new file before the command is over.
void CheckLockedBeforeRename(const test::FileCall& call, const std::string& folder, Trace& trace)
{
    if (!call.text.starts_with("rename"))
        return;
    std::size_t open = call.text.find('('), arrow = call.text.find(" -> ");
    std::string from = call.text.substr(open + 1, arrow - open - 1);
    std::string to = call.text.substr(arrow + 4, call.text.size() - arrow - 5);
    if (to != folder + "/test.img" && to != folder + "/test.dir")
        return;
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
        trace.unlockedRenames.push_back(InFolder(call.text, folder));
    if (fd >= 0)
        ::close(fd);
}

void Record(Trace& trace, const Stage& stage, const std::string& folder)
{
    std::vector<std::string> argv = stage.argv;
    for (std::string& arg : argv)
        if (arg == "{}")
            arg = folder + "/test.img";
    Snapshot last = TakeSnapshot(folder);
    std::optional<test::FileCall> pending;
    auto lookBefore = [&](const test::FileCall& call) {
        if (!stage.creates)  // a new archive has no reader yet to keep out
            CheckLockedBeforeRename(call, folder, trace);
        Snapshot now = TakeSnapshot(folder);
        if (pending)
            trace.steps.push_back(Difference(last, now, *pending, folder));
        last = std::move(now);
        pending = call;
    };
    test::KilledRun run = test::RunAndKill(argv, {stage.killAt, false}, lookBefore);
    ASSERT_TRUE(stage.killAt > 0 ? run.killed : run.exitCode == 0) << argv[1] << ": " << run.err;
    if (pending && !run.killed)  // the call a kill stopped never ran
        trace.steps.push_back(Difference(last, TakeSnapshot(folder), *pending, folder));
    trace.stageEnds.emplace_back(trace.steps.size(), !run.killed);
    trace.finished.push_back(ReadContents(folder));
}

// What is wrong with the archive once opened after a cut; empty when it is one that is allowed.
std::string Problem(const FolderState& state, const std::vector<Contents>& allowed, const Stage& stage)
{
    TempDir copy;
    for (const auto& [name, bytes] : state)
        test::WriteAll(copy / name, bytes);
    test::ProcessResult open = test::RunProcess({DUNVIK_CLI, "list", copy / "test.img", "--raw"});
    if (open.exitCode != 0 && stage.creates && allowed.size() > 1) {
        // No archive yet: the create run again must make it, whatever the cut left.
        std::vector<std::string> again = stage.argv;
        std::replace(again.begin(), again.end(), std::string("{}"), copy / "test.img");
        test::ProcessResult created = test::RunProcess(again);
        if (created.exitCode != 0)
            return "no archive, and the next create fails (exit " + std::to_string(created.exitCode) +
                   "): " + created.err;
        open = test::RunProcess({DUNVIK_CLI, "list", copy / "test.img", "--raw"});
    }
    if (open.exitCode != 0)
        return "the next open fails (exit " + std::to_string(open.exitCode) + "): " + open.err;
    // Nothing the cut left may keep the archive from being changed.
    if (open.err.find("ne peut pas être modifiée") != std::string::npos)
        return "a leftover blocks the archive: " + open.err;
    for (const std::string& name : FolderNames(copy.path()))
        if (name.find(".dunvik-") != std::string::npos && stage.creates)
            return "the open left the work file " + name;
    const std::vector<std::string>& allowedDirs = stage.allowedDirs;
    Contents contents;
    try {
        contents = ReadContents(copy.path());
    } catch (const std::exception& error) {
        return error.what();
    }
    if (std::find(allowed.begin(), allowed.end(), contents) == allowed.end())
        return "the archive holds " + Describe(contents) + ", expected one of " + std::to_string(allowed.size()) +
               " states, the last being " + Describe(allowed.back()) + (open.err.empty() ? "" : "; said: " + open.err);
    if (!allowedDirs.empty() &&
        std::find(allowedDirs.begin(), allowedDirs.end(), ReadAll(copy / "test.dir")) == allowedDirs.end())
        return "the directory file is neither the old one nor the new one";
    return {};
}

struct PowerCutCase {
    const char* name;
    std::vector<Stage> (*stages)(const Sources&, bool ver2);
    bool ver2 = false;   // on the fixture as one VER2 file
    bool empty = false;  // from an empty folder
};

Stage CommandStage(const std::string& command, const Sources& sources, bool ver2 = false)
{
    Scenario scenario = MakeScenario(command, sources, ver2);
    Stage stage{{DUNVIK_CLI, scenario.command.empty() ? command : scenario.command, "{}"},
                0,
                scenario.allowed,
                ver2 ? std::vector<std::string>() : scenario.allowedDirs};
    stage.argv.insert(stage.argv.end(), scenario.args.begin(), scenario.args.end());
    return stage;
}

// A create in an empty folder: no archive, then an empty one.
std::vector<Stage> CreateStages(const Sources&, bool ver2)
{
    Stage stage{{DUNVIK_CLI, "create", "{}"}, 0, {Contents{}, Contents{}}, {}, true};
    if (ver2)
        stage.argv.push_back("--ver2");
    return {stage};
}

// The command alone, on the fixture of either form.
template <const char* Command>
std::vector<Stage> Alone(const Sources& sources, bool ver2)
{
    return {CommandStage(Command, sources, ver2)};
}

constexpr char Add[] = "add", Replace[] = "replace", Rename[] = "rename", Delete[] = "delete", Rebuild[] = "rebuild",
               Import[] = "import", TexturePut[] = "texture-put", TexturePutGrow[] = "texture-put-grow",
               TexturePutNew[] = "texture-put-new";

// The call (1-based) just after the first one whose text has all of `words`, in a run to the end.
int CallAfter(const Stage& stage, const std::vector<std::string>& words, bool ver2 = false)
{
    TempDir folder;
    TheFixture(ver2).Write(folder.path());
    std::vector<std::string> argv = stage.argv;
    std::replace(argv.begin(), argv.end(), std::string("{}"), folder / "test.img");
    std::vector<test::FileCall> calls = test::RunAndKill(argv, {}).calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& word) { return calls[i].text.find(word) != std::string::npos; }))
            return static_cast<int>(i) + 2;
    ADD_FAILURE() << "no call has " << words.front();
    return 0;
}

// A command killed at `words`, then the open that repairs what it left.
std::vector<Stage> KilledThenOpened(const std::string& command, const Sources& sources,
                                    const std::vector<std::string>& words)
{
    Stage killed = CommandStage(command, sources);
    killed.killAt = CallAfter(killed, words);
    Stage open{{DUNVIK_CLI, "list", "{}", "--raw"}, 0, killed.allowed, killed.allowedDirs};
    return {killed, open};
}

// A replace killed in place, then a rebuild, whose open repairs what the replace left: the record
// played back (killed after its first write into the archive) or, the change whole, removed (killed
// on the removal). A cut that loses the repair's removal of the record must not bring it back beside
// the rebuilt archive, where it fits nothing and keeps the archive from being changed.
template <bool Ver2, bool Whole>
std::vector<Stage> ReplaceKilledThenRebuilt(const Sources& sources, bool)
{
    Stage killed = CommandStage("replace", sources, Ver2);
    // The archive itself, not its work files, whose names begin with ".test.img".
    killed.killAt =
        Whole ? CallAfter(killed, {"fsync(", "/test.img)"}, Ver2) : CallAfter(killed, {"write(", "/test.img,"}, Ver2);
    Stage rebuild{{DUNVIK_CLI, "rebuild", "{}"}, 0, killed.allowed, {}};
    return {killed, rebuild};
}

// A command reported done, then a rebuild: the first must not come back undone, nor leave anything
// (an undo record whose removal a cut loses) that keeps the rebuilt archive from being changed.
template <const char* Command>
std::vector<Stage> ThenRebuilt(const Sources& sources, bool ver2)
{
    Stage first = CommandStage(Command, sources, ver2);
    Stage rebuild{{DUNVIK_CLI, "rebuild", "{}"}, 0, {first.allowed.back(), first.allowed.back()}, {}};
    first.allowedDirs.clear();
    return {first, rebuild};
}

const PowerCutCase Cases[] = {
    {"add", Alone<Add>},
    {"replace", Alone<Replace>},
    {"rename", Alone<Rename>},
    {"delete", Alone<Delete>},
    {"rebuild", Alone<Rebuild>},
    {"import", Alone<Import>},
    {"create", CreateStages, false, true},
    // A replace reported done, then an add: the replace must neither come undone nor cut off the add.
    {"replace_then_add",
     [](const Sources& s, bool) {
         Stage replace = CommandStage("replace", s);
         Stage add = CommandStage("add", s);
         add.argv.resize(4);
         add.argv[3] = s.whole;
         add.allowed = {replace.allowed.back(), replace.allowed.back()};
         add.allowed.back().push_back({"new3.col", Sectors(ReadAll(s.whole))});
         replace.allowedDirs.clear();
         return std::vector<Stage>{replace, add};
     }},
    // A replace reported done, then the delete of its entry, whose publish a cut may keep while losing
    // the replace's removal of its undo record.
    {"replace_then_delete",
     [](const Sources& s, bool) {
         Stage replace = CommandStage("replace", s);
         Stage removal{{DUNVIK_CLI, "delete", "{}", "alpha.dff"},
                       0,
                       {replace.allowed.back(), Without(replace.allowed.back(), {"alpha.dff"})},
                       {}};
         replace.allowedDirs.clear();
         return std::vector<Stage>{replace, removal};
     }},
    {"rebuild_committed_then_open",
     [](const Sources& s, bool) {
         return KilledThenOpened("rebuild", s, {"rename", "dunvik-new-"});
     }},
    {"replace_cut_then_open",
     [](const Sources& s, bool) {
         return KilledThenOpened("replace", s, {"write(", "/test.img,"});
     }},
    {"replace_cut_then_rebuild", ReplaceKilledThenRebuilt<false, false>},
    {"ver2_replace_cut_then_rebuild", ReplaceKilledThenRebuilt<true, false>, true},
    {"ver2_replace_whole_then_rebuild", ReplaceKilledThenRebuilt<true, true>, true},
    {"replace_then_rebuild", ThenRebuilt<Replace>},
    {"rename_then_rebuild", ThenRebuilt<Rename>},
    {"delete_then_rebuild", ThenRebuilt<Delete>},
    {"ver2_replace_then_rebuild", ThenRebuilt<Replace>, true},
    {"ver2_rename_then_rebuild", ThenRebuilt<Rename>, true},
    {"ver2_delete_then_rebuild", ThenRebuilt<Delete>, true},
    // One file: the add grows the directory over the first entry's data, which move first.
    {"texture_put", Alone<TexturePut>},
    {"texture_put_grow", Alone<TexturePutGrow>},
    {"ver2_texture_put", Alone<TexturePut>, true},
    {"ver2_texture_put_grow", Alone<TexturePutGrow>, true},
    {"texture_put_new", Alone<TexturePutNew>},
    {"ver2_texture_put_new", Alone<TexturePutNew>, true},
    {"ver2_add", Alone<Add>, true},
    {"ver2_replace", Alone<Replace>, true},
    {"ver2_rename", Alone<Rename>, true},
    {"ver2_delete", Alone<Delete>, true},
    {"ver2_rebuild", Alone<Rebuild>, true},
    {"ver2_import", Alone<Import>, true},
    {"ver2_create", CreateStages, true, true},
};

void PrintTo(const PowerCutCase& c, std::ostream* out) { *out << c.name; }

class PowerCutTest : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCutTest, EveryCutLeavesTheOldOrTheNewArchive)
{
    if (!test::CanTraceSystemCalls())
        GTEST_SKIP() << "the power-cut harness traces x86-64 system calls only";
    Sources sources;
    const PowerCutCase& param = GetParam();
    std::vector<Stage> stages = param.stages(sources, param.ver2);
    Trace trace;
    {
        TempDir folder;
        if (!param.empty)
            TheFixture(param.ver2).Write(folder.path());
        trace.start = TakeSnapshot(folder.path());
        for (const Stage& stage : stages)
            ASSERT_NO_FATAL_FAILURE(Record(trace, stage, folder.path()));
    }
    EXPECT_EQ(trace.unlockedRenames, std::vector<std::string>{});

    // Each cut, with each way of losing what was not durable yet. A cut just after a command ended
    // must show that command's work.
    std::vector<std::string> faults;
    std::set<std::pair<FolderState, std::size_t>> tried;
    std::size_t states = 0;
    for (std::size_t cut = 0; cut <= trace.steps.size(); ++cut) {
        std::size_t stage = 0;
        while (stage + 1 < stages.size() && cut > trace.stageEnds[stage].first)
            ++stage;
        std::vector<Contents> allowed = stages[stage].allowed;
        bool reportedDone = cut == trace.stageEnds[stage].first && trace.stageEnds[stage].second;
        if (reportedDone)
            allowed = {trace.finished[stage]};
        for (const Loss& lost : LossesAt(trace, cut)) {
            FolderState state = StateAt(trace, cut, lost);
            if (!tried.insert({state, stage * 2 + (reportedDone ? 1 : 0)}).second)
                continue;
            if (++states > StatesPerCase)
                break;
            std::string problem = Problem(state, allowed, stages[stage]);
            if (!problem.empty())
                faults.push_back("cut before step " + std::to_string(cut + 1) + "/" +
                                 std::to_string(trace.steps.size()) +
                                 (cut < trace.steps.size() ? " " + trace.steps[cut].text : " (the end)") + ", " +
                                 DescribeLost(trace, lost) + ": " + problem);
        }
    }
    std::string report;
    for (std::size_t i = 0; i < faults.size() && i < 12; ++i)
        report += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << std::min(states, StatesPerCase) << " states of '"
                                << GetParam().name << "' (" << trace.steps.size() << " steps) open broken:" << report;
}

INSTANTIATE_TEST_SUITE_P(ChangingCommands, PowerCutTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dunvik
