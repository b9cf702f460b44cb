// The shells' completion as a user meets it: the bash script installed by `cmake --install`,
// sourced by bash, answering for a command line typed against a built archive.
#include "build_config.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace dunvik {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ProcessOptions options;
        options.timeoutSeconds = 60;
        auto installed = test::RunProcess(
            {DUNVIK_CMAKE, "--install", DUNVIK_BUILD_DIR, "--prefix", prefix.path(), "--component", "companion"},
            options);
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        test::ArchiveBuilder builder;
        builder.Add("Ped.txd", 1).Add("player.dff", 1).Add("PLAYER.txd", 1).Add("radar00.txd", 1);
        builder.Write(work.path(), "gta3");
        fs::create_directory(work / "mods");
        test::WriteAll(work / "notes.txt", "x");
    }

    // What the installed script offers for `line`, the word under completion being its last one
    // (empty after a trailing space), typed in the work folder.
    std::vector<std::string> Complete(const std::string& line)
    {
        std::string script = prefix.path() + "/share/bash-completion/completions/dunvik-cli";
        std::string program = "source '" + script +
                              "'\n"
                              "complete -p dunvik-cli >/dev/null || exit 3\n"
                              "COMP_LINE=$1\n"
                              "read -r -a COMP_WORDS <<< \"$COMP_LINE\"\n"
                              "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                              "_dunvik_cli\n"
                              "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
        test::ProcessOptions options;
        options.workDir = work.path();
        auto result = test::RunProcess({"/usr/bin/env", "LC_ALL=C", "PATH=" + prefix.path() + "/bin:/usr/bin:/bin",
                                        "bash", "-c", program, "bash", line},
                                       options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> words;
        std::string word;
        for (std::istringstream lines(result.out); std::getline(lines, word);)
            if (!word.empty())
                words.push_back(word);
        return words;
    }

    test::TempDir prefix;
    test::TempDir work;
};

TEST_F(CompletionTest, CommandsAndOptionsComeFromTheCommandTable)
{
    EXPECT_THAT(Complete("dunvik-cli re"), ElementsAre("rebuild", "rename", "replace"));
    EXPECT_THAT(Complete("dunvik-cli list gta3.img --"),
                ElementsAre("--by-name", "--help", "--json", "--raw", "--types"));
    EXPECT_THAT(Complete("dunvik-cli create x.img --"),
                ElementsAre("--form=two-file", "--form=ver2", "--help", "--ver2"));
    EXPECT_THAT(Complete("dunvik-cli frobnicate "), IsEmpty());
}

TEST_F(CompletionTest, TheFirstArgumentIsAnArchiveAndOthersAreFilesOrFolders)
{
    EXPECT_THAT(Complete("dunvik-cli list "), ElementsAre("gta3.img", "mods"));
    EXPECT_THAT(Complete("dunvik-cli extract gta3.img "), ElementsAre("mods"));
    EXPECT_THAT(Complete("dunvik-cli add gta3.img n"), ElementsAre("notes.txt"));
}

TEST_F(CompletionTest, SelectorsAreTheArchivesEntryNames)
{
    EXPECT_THAT(Complete("dunvik-cli delete gta3.img p"), ElementsAre("PLAYER.txd", "Ped.txd", "player.dff"));
    EXPECT_THAT(Complete("dunvik-cli extract gta3.img mods ra"), ElementsAre("radar00.txd"));
    EXPECT_THAT(Complete("dunvik-cli rename gta3.img Ped.txd "), IsEmpty());
    // The last word of replace is a file, not an entry; nothing follows it.
    EXPECT_THAT(Complete("dunvik-cli replace gta3.img ped.txd n"), ElementsAre("notes.txt"));
    EXPECT_THAT(Complete("dunvik-cli replace gta3.img ped.txd notes.txt "), IsEmpty());
    // Names the shell would expand or split are offered quoted, as it reads them back.
    test::ArchiveBuilder odd;
    odd.Add("*", 1).Add("a b.txd", 1).Add("$x", 1);
    odd.Write(work.path(), "odd");
    EXPECT_THAT(Complete("dunvik-cli delete odd.img "), ElementsAre("\\$x", "\\*", "a\\ b.txd"));
    // An archive that cannot be read offers nothing, and says nothing.
    EXPECT_THAT(Complete("dunvik-cli delete missing.img "), IsEmpty());
    // A name that several entries carry is offered once.
    test::ArchiveBuilder twice;
    twice.Add("radar00.txd", 1).Add("radar00.txd", 1).Add("radar01.txd", 1);
    twice.Write(work.path(), "twice");
    EXPECT_THAT(Complete("dunvik-cli delete twice.img ra"), ElementsAre("radar00.txd", "radar01.txd"));
}

}  // namespace
}  // namespace dunvik
