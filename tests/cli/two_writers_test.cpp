#include "support/editor_fixture.h"
#include "support/process.h"

#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

class TwoProcessesTest : public test::EditorTest {};

// While the window rebuilds, every command of a second process, changing or reading, is refused at
// once (a wait would hang here); the archive then holds the rebuild and nothing else.
TEST_F(TwoProcessesTest, ASecondProcessIsRefusedWhileACommandChangesTheArchive)
{
    ArchiveBuilder builder;
    builder.img = test::Pattern(4 * 2048, 9);
    builder.Record("a", 3, 1).Record("b", 0, 2);
    std::string img = Open(builder);
    test::WriteAll(dir / "new.bin", "new");
    std::vector<std::vector<std::string>> commands = {
        {"add", img, dir / "new.bin"},          {"delete", img, "a"}, {"rename", img, "a", "z"},
        {"replace", img, "a", dir / "new.bin"}, {"rebuild", img},     {"list", img},
        {"extract", img, dir.path()},
    };
    std::vector<test::ProcessResult> results;
    ui.onPump = [&] {
        if (!results.empty())
            return;
        for (auto args : commands) {
            args.insert(args.begin(), {"/usr/bin/timeout", "10", DUNVIK_CLI});
            results.push_back(test::RunProcess(args));
        }
    };
    ui.confirmations.push_back(Answer::Yes);
    editor.RebuildArchive();

    ASSERT_EQ(results.size(), commands.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(commands[i][0]);
        EXPECT_EQ(results[i].exitCode, 1);
        EXPECT_EQ(results[i].err, "L'archive est utilisée par un autre programme.\n");
    }
    EXPECT_EQ(ui.statuses.back(), "Archive reconstruite.");
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes({test::MakeEntry("a", 0, 1), test::MakeEntry("b", 1, 2)}));
    EXPECT_EQ(ReadAll(img), builder.img.substr(3 * 2048) + builder.img.substr(0, 2 * 2048));
}

// The repair at open is said once, on stderr, whatever stderr is; the command then goes on.
TEST_F(TwoProcessesTest, TheCompanionSaysOnceOnStderrThatItRepairedTheArchive)
{
    ArchiveBuilder builder;
    builder.Add("a", 1);
    std::string img = builder.Write(dir.path());
    test::WriteAll(dir / ".test.img.dunvik-new-img", "left by a rebuild that died");
    test::ProcessResult first = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.err, "Archive réparée après une interruption.\n");
    EXPECT_EQ(first.out, "0%a?00000000/2 ko\n");
    test::ProcessResult second = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
    EXPECT_EQ(second.err, "");
}

}  // namespace
}  // namespace dunvik
