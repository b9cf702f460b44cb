#include "archive/two_file_format.h"
#include "support/editor_fixture.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;
using test::TempDir;

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

std::vector<std::string> EntryNames(const std::string& dirPath)
{
    std::vector<std::string> names;
    for (const TDirEntry& entry : test::ReadDir(dirPath))
        names.emplace_back(EntryName(entry));
    return names;
}

// The archive's two files live in a library folder; the game's folder holds links to them, as a
// game folder linked into a library or a prefix does.
class LinkedArchiveTest : public test::EditorTest {
protected:
    TempDir library;
    ArchiveBuilder builder;
    std::string game = dir / "game.img";

    void SetUp() override
    {
        // Three sectors that no entry names, for a rebuild to remove; then b, then a.
        builder.Add("a", 1).Add("b", 2);
        builder.img = std::string(3 * 2048, 'h') + builder.img.substr(2048, 2 * 2048) + builder.img.substr(0, 2048);
        builder.entries[0].Offset = 5;
        builder.entries[1].Offset = 3;
    }

    void Link(const std::string& img, const std::string& dirTarget)
    {
        std::filesystem::create_symlink(img, game);
        std::filesystem::create_symlink(dirTarget, dir / "game.dir");
    }
};

struct Command {
    const char* label;
    std::function<void(ArchiveEditor&, test::ScriptedFrontEnd&, const std::string& source)> run;
    std::vector<std::string> names;  // in the real directory afterwards
};

const Command Commands[] = {
    {"add",
     [](ArchiveEditor& e, test::ScriptedFrontEnd& ui, const std::string& source) {
         ui.fileChoices.push_back({source});
         e.AddFiles();
     },
     {"a", "b", "new.bin"}},
    {"replace",
     [](ArchiveEditor& e, test::ScriptedFrontEnd& ui, const std::string& source) {
         e.lbDisplay.Select(0);
         ui.fileChoices.push_back({source});
         e.ReplaceFile();
     },
     {"a", "b"}},
    {"rename",
     [](ArchiveEditor& e, test::ScriptedFrontEnd& ui, const std::string&) {
         e.lbDisplay.Select(0);
         ui.promptAnswers.push_back("z");
         e.RenameFile();
     },
     {"z", "b"}},
    {"delete",
     [](ArchiveEditor& e, test::ScriptedFrontEnd& ui, const std::string&) {
         e.lbDisplay.Select(0);
         ui.confirmations.push_back(Answer::Yes);
         e.DeleteFiles();
     },
     {"b"}},
    {"rebuild",
     [](ArchiveEditor& e, test::ScriptedFrontEnd& ui, const std::string&) {
         ui.confirmations.push_back(Answer::Yes);
         e.RebuildArchive();
     },
     {"a", "b"}},
};

// Every changing command changes the files that the links name, with its work files beside them, and
// the links stay links to them.
TEST_F(LinkedArchiveTest, CommandsChangeTheFilesTheLinksNameAndKeepTheLinks)
{
    Link(library / "test.img", library / "test.dir");
    test::WriteAll(dir / "new.bin", "new bytes");
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.label);
        builder.Write(library.path());
        ui.RunCommand([&] { editor.DoOpenArchive(game); });
        ASSERT_TRUE(editor.Loaded());
        ui.ClearRecords();
        ui.RunCommand([&] { c.run(editor, ui, dir / "new.bin"); });
        EXPECT_THAT(ui.errors, ElementsAre());
        EXPECT_EQ(EntryNames(library / "test.dir"), c.names);
        EXPECT_EQ(std::filesystem::read_symlink(game), library / "test.img");
        EXPECT_EQ(std::filesystem::read_symlink(dir / "game.dir"), library / "test.dir");
        EXPECT_THAT(NamesIn(dir.path()), UnorderedElementsAre("game.img", "game.dir", "new.bin"));
        EXPECT_THAT(NamesIn(library.path()), UnorderedElementsAre("test.img", "test.dir"));
        // What a reader through the links sees is what was changed.
        ui.RunCommand([&] { editor.DoOpenArchive(game); });
        EXPECT_EQ(Names(), c.names);
        if (std::string(c.label) == "replace") {
            std::string img = ReadAll(library / "test.img");
            EXPECT_EQ(img.substr(5 * 2048, 9), "new bytes");
        }
        if (std::string(c.label) == "rebuild") {
            EXPECT_EQ(std::filesystem::file_size(library / "test.img"), 3u * 2048);
        }
    }
}

// Links into two different folders: no one folder holds both files, their work files and the renames
// that publish them, so every changing command refuses before anything changes.
TEST_F(LinkedArchiveTest, LinksIntoTwoFoldersAreRefusedBeforeAnythingChanges)
{
    TempDir other;
    builder.Write(library.path());
    std::filesystem::copy_file(library / "test.dir", other / "test.dir");
    Link(library / "test.img", other / "test.dir");
    test::WriteAll(dir / "new.bin", "new bytes");
    std::string img = ReadAll(library / "test.img"), directory = ReadAll(other / "test.dir");
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.label);
        ui.RunCommand([&] { editor.DoOpenArchive(game); });
        ASSERT_TRUE(editor.Loaded());
        ui.ClearRecords();
        ui.RunCommand([&] { c.run(editor, ui, dir / "new.bin"); });
        EXPECT_THAT(ui.errors, ElementsAre(RefusalToChange(library / "test.img", other / "test.dir")));
        EXPECT_TRUE(ReadAll(library / "test.img") == img);
        EXPECT_EQ(ReadAll(other / "test.dir"), directory);
        EXPECT_THAT(NamesIn(library.path()), UnorderedElementsAre("test.img", "test.dir"));
        EXPECT_THAT(NamesIn(other.path()), UnorderedElementsAre("test.dir"));
    }
}

}  // namespace
}  // namespace dunvik
