#include "support/editor_fixture.h"
#include "support/process.h"

#include <filesystem>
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

// Every changing command takes the locks of both files of the archive, whichever it writes: while
// another program holds either, each is refused with its in-use text and nothing changes.
TEST_F(TwoProcessesTest, EveryChangingCommandIsRefusedWhileAnotherProgramHoldsEitherFile)
{
    ArchiveBuilder builder;
    builder.img = test::Pattern(4 * 2048, 9);
    builder.Record("a", 3, 1).Record("b", 0, 2);
    std::string img = builder.Write(dir.path());
    test::WriteAll(dir / "new.bin", "new");
    const std::string inUse = "L'archive est utilisée par un autre programme.\n";
    const std::string imgInUse = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...\n";
    struct Case {
        std::vector<std::string> args;
        std::string imgHeld;  // what it says when the data file is held; the directory file's open says `inUse`
    } cases[] = {
        {{"add", img, dir / "new.bin"}, inUse}, {{"replace", img, "a", dir / "new.bin"}, inUse},
        {{"rename", img, "a", "z"}, inUse},     {{"delete", img, "a"}, imgInUse},
        {{"rebuild", img}, imgInUse},           {{"import", img, dir / "new.bin"}, imgInUse},
    };
    for (const Case& c : cases) {
        for (const char* held : {"test.img", "test.dir"}) {
            SCOPED_TRACE(c.args[0] + " while another program holds " + held);
            test::ProcessResult result;
            {
                test::ExclusiveLockHolder other(dir / held);
                std::vector<std::string> argv = c.args;
                argv.insert(argv.begin(), DUNVIK_CLI);
                result = test::RunProcess(argv);
            }
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, std::string(held) == "test.img" ? c.imgHeld : inUse);
            EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
            EXPECT_TRUE(ReadAll(img) == builder.img);
        }
    }
}

// An extract holds the archive's files until it ends: a delete of another process meanwhile is
// refused (it would free the directory file's inode for the next output, which the extract would
// then refuse as one of the archive's files), and every entry is extracted.
TEST_F(TwoProcessesTest, AnExtractHoldsTheArchiveUntilItEnds)
{
    ArchiveBuilder builder;
    for (int i = 0; i < 6; ++i)
        builder.AddBytes("e" + std::to_string(i), test::Pattern(2048, 20 + i));
    std::string img = Open(builder);
    std::filesystem::create_directory(dir / "out");
    std::vector<test::ProcessResult> deletes;
    ui.onPump = [&] {
        if (deletes.size() < 2)
            deletes.push_back(test::RunProcess({DUNVIK_CLI, "delete", img, "e5"}));
    };
    editor.lbDisplay.SelectAll();
    ui.folderChoices.push_back(dir / "out");
    ui.RunCommand([&] { editor.ExtractFiles(); });
    ASSERT_FALSE(deletes.empty());
    for (const test::ProcessResult& result : deletes) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...\n");
    }
    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre());
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadAll(dir / ("out/e" + std::to_string(i))), test::Pattern(2048, 20 + i));
}

}  // namespace
}  // namespace dunvik
