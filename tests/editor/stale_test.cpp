/*
 * Checks how the editor tells another program's change to an open archive's directory from its
 * own. Each test opens a built archive, acts on test.dir directly or through the editor, then
 * looks at the errors recorded in ui, the names in memory or the file on disk. Answers and file
 * choices go into the queues of ui before the command that asks for them, since nobody is there to
 * reply while it runs.
 */
#include "support/editor_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

const char* const Reloaded =
    "L'archive a été modifiée par un autre programme. Elle a été rechargée ; rien n'a été changé.";

class StaleDirectoryTest : public test::EditorTest {};

// Another program changes the directory while the archive is open: a command changes nothing (nor
// extracts data the directory in memory no longer names), reloads the archive and says why.
TEST_F(StaleDirectoryTest, ACommandOnAChangedDirectoryReloadsInstead)
{
    struct Case {
        const char* label;
        std::function<void(ArchiveEditor&, test::ScriptedFrontEnd&)> command;
    } cases[] = {
        {"delete",
         [](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             ui.confirmations.push_back(Answer::Yes);
             e.DeleteFiles();
         }},
        {"rename",
         [](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             ui.promptAnswers.push_back("z");
             e.RenameFile();
         }},
        {"replace",
         [&](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             test::WriteAll(dir / "new.bin", "new");
             ui.fileChoices.push_back({dir / "new.bin"});
             e.ReplaceFile();
         }},
        {"add",
         [&](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             test::WriteAll(dir / "new.bin", "new");
             ui.fileChoices.push_back({dir / "new.bin"});
             e.AddFiles();
         }},
        {"extract",
         [&](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             ui.folderChoices.push_back(dir.path());
             e.ExtractFiles();
             // The selected entry is still called b in memory; extracting from the outdated
             // directory would have written a file of that name.
             EXPECT_FALSE(std::filesystem::exists(dir / "b"));
         }},
        {"rebuild",
         [](ArchiveEditor& e, test::ScriptedFrontEnd& ui) {
             ui.confirmations.push_back(Answer::Yes);
             e.RebuildArchive();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveBuilder builder;
        builder.Add("a", 1).Add("b", 1);
        std::string img = Open(builder);
        // The other program renames an entry in place: same file, same size, maybe the same time.
        ArchiveBuilder other = builder;
        // Only the name bytes differ, so the records keep their number and the file its length;
        // neither can give the change away.
        SetEntryName(other.entries[1], "renamed");
        std::string otherDir = test::DirBytes(other.entries);
        std::string dirPath = dir / "test.dir";
        std::FILE* f = std::fopen(dirPath.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(otherDir.data(), 1, otherDir.size(), f);
        std::fclose(f);
        SelectOnly({1});
        ui.RunCommand([&] { c.command(editor, ui); });

        EXPECT_THAT(ui.errors, ElementsAre(Reloaded));
        EXPECT_EQ(ReadAll(dirPath), otherDir);
        EXPECT_EQ(ReadAll(img), builder.img);
        // The second name can only come from the disk, which proves the reload.
        EXPECT_THAT(Names(), ElementsAre("a", "renamed"));
        EXPECT_FALSE(ui.busy);
        // The same ui serves the next case, whose check allows exactly one error.
        ui.ClearRecords();
    }
}

// Another program rewrites a later record in place and puts the modification time back: the records
// themselves, all of them, tell the change.
TEST_F(StaleDirectoryTest, ARecordChangedBehindAnUnchangedTimeIsSeen)
{
    ArchiveBuilder builder;
    builder.Add("a", 1).Add("b", 1).Add("c", 1);
    Open(builder);
    std::string dirPath = dir / "test.dir";
    struct stat before {};
    ASSERT_EQ(::stat(dirPath.c_str(), &before), 0);
    ArchiveBuilder other = builder;
    SetEntryName(other.entries[2], "z");
    test::WriteAll(dir / "other.dir", test::DirBytes(other.entries));
    std::FILE* f = std::fopen(dirPath.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string records = ReadAll(dir / "other.dir");
    std::fwrite(records.data(), 1, records.size(), f);
    std::fclose(f);
    // Must follow fclose: buffered bytes may reach the file only then, and that write would set a
    // new modification time. Index 0 is the access time, index 1 the modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dirPath.c_str(), times, 0), 0);
    // Entry 0 is renamed while record 2 is the changed one, so looking at the selected record
    // alone would miss it.
    SelectOnly({0});
    ui.promptAnswers.push_back("q");
    ui.RunCommand([&] { editor.RenameFile(); });
    EXPECT_THAT(ui.errors, ElementsAre(Reloaded));
    EXPECT_THAT(Names(), ElementsAre("a", "b", "z"));
}

TEST_F(StaleDirectoryTest, TheProgramsOwnChangesAreNotTakenForAnotherProgramsChanges)
{
    ArchiveBuilder builder;
    builder.Add("a", 1).Add("b", 1).Add("c", 1);
    Open(builder);
    test::WriteAll(dir / "new.bin", "new");
    ui.fileChoices.push_back({dir / "new.bin"});
    // Each command after this one meets a directory that an earlier command wrote. The names go a,
    // b, c, new.bin, then z, b, c, new.bin, then z, c, new.bin once entry 1 is deleted; the
    // replacement and the rebuild remove no entry, and deleting entry 0 leaves c and new.bin.
    ui.RunCommand([&] { editor.AddFiles(); });
    SelectOnly({0});
    ui.promptAnswers.push_back("z");
    ui.RunCommand([&] { editor.RenameFile(); });
    SelectOnly({1});
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.DeleteFiles(); });
    SelectOnly({0});
    ui.fileChoices.push_back({dir / "new.bin"});
    ui.RunCommand([&] { editor.ReplaceFile(); });
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.RebuildArchive(); });
    SelectOnly({0});
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.DeleteFiles(); });
    EXPECT_THAT(ui.errors, ElementsAre());
    EXPECT_THAT(Names(), ElementsAre("c", "new.bin"));
}

// A directory replaced by a rename keeps the mode and owner of the one it replaces.
TEST_F(StaleDirectoryTest, DeleteKeepsTheDirectorysModeAndOwner)
{
    ArchiveBuilder builder;
    builder.Add("a", 1).Add("b", 1);
    Open(builder);
    // Only root may give a file to another user, so the owner is checked just when the test runs
    // as root.
    bool root = ::geteuid() == 0;
    // 0600 is narrower than the usual 0644 of a new file, so a replacement made with default
    // rights would show.
    test::SetMode(dir / "test.dir", 0600);
    if (root) {
        ASSERT_EQ(::chown((dir / "test.dir").c_str(), 4321, 4322), 0);
    }
    SelectOnly({0});
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.DeleteFiles(); });
    // Without a delete that worked, the untouched file would pass the checks below.
    ASSERT_THAT(Names(), ElementsAre("b"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "test.dir").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

}  // namespace
}  // namespace dunvik
