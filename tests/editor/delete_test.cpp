/*
 * Tests deleting entries: rows are selected, the answer to the question is queued, and DeleteFiles
 * runs. Deleting rewrites the directory file and leaves the data file as it is, so the sectors of
 * a removed entry remain as a gap. The failure tests expect all or nothing: if the directory file
 * cannot be written, the old list must survive both on disk and in the editor.
 */
#include "support/editor_fixture.h"
#include "support/process.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

const char* const DirBusy = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";
const char* const Question = "Êtes-vous sûrs de vouloir supprimer les fichiers sélectionnés?";

class DeleteTest : public test::EditorTest {
protected:
    ArchiveBuilder builder;
    std::string img;

    void SetUp() override
    {
        // In sectors, "a" is at 0, "b" at 1 and 2, and "c" at 3.
        builder.Add("a", 1).Add("b", 2).Add("c", 1);
        img = Open(builder);
    }
};

TEST_F(DeleteTest, OnlyYesRemovesTheSelectedEntries)
{
    // The cases share one archive, so Yes has to come last: the two refusals must leave all three
    // entries for it.
    struct Case {
        Answer answer;
        std::vector<std::string> left;
    } cases[] = {{Answer::No, {"a", "b", "c"}}, {Answer::Cancel, {"a", "b", "c"}}, {Answer::Yes, {"a", "c"}}};
    for (const Case& c : cases) {
        SelectOnly({1});
        ui.confirmations.push_back(c.answer);
        ui.RunCommand([&] { editor.DeleteFiles(); });
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(test::ReadDir(dir / "test.dir").size(), c.left.size());
    }
    EXPECT_EQ(ui.questions.back(), Question);
    EXPECT_EQ(ReadAll(img), builder.img);  // the data file is never touched
    std::vector<TDirEntry> onDisk = test::ReadDir(dir / "test.dir");
    // "c" keeps its offset although the two sectors before it are no longer named by any record.
    EXPECT_EQ(onDisk[1].Offset, 3);
    // Only the accepted round adds messages; the refused ones leave no trace here.
    EXPECT_THAT(ui.statuses, ElementsAre("Supprésion... 1/1", "Fichier(s) supprimé."));
    EXPECT_EQ(ui.countPanel, "2 fichiers");
    EXPECT_EQ(ui.log.back(), "Working: 0");
}

TEST_F(DeleteTest, RemovingEverythingLeavesAnEmptyDirectory)
{
    editor.miSelectAllClick();
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.DeleteFiles(); });
    // The file is still there but holds no records.
    EXPECT_EQ(ReadAll(dir / "test.dir"), "");
    EXPECT_EQ(editor.Opened().Count(), 0);
    EXPECT_EQ(editor.lbDisplay.Count(), 0);
    EXPECT_EQ(ui.countPanel, "0 fichiers");
    EXPECT_THAT(ui.statuses,
                ElementsAre("Supprésion... 1/3", "Supprésion... 2/3", "Supprésion... 3/3", "Fichier(s) supprimé."));
}

TEST_F(DeleteTest, NameOrderRemovesExactlyTheNamedEntries)
{
    options.SortType = SortOrder::Name;
    // Sorted without regard to case, the rows are a, B, C, d. In the archive's own order, rows 0
    // and 2 would be "d" and "a", so taking a row for an entry index would remove the wrong ones.
    Open(ArchiveBuilder().Record("d", 0, 1).Record("B", 1, 1).Record("a", 2, 1).Record("C", 3, 1));
    SelectOnly({0, 2});  // "a" and "C"
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.DeleteFiles(); });
    // What is left keeps the archive's order, not the sorted one.
    EXPECT_THAT(Names(), ElementsAre("d", "B"));
}

TEST_F(DeleteTest, ADirectoryFileThatIsNotFreeChangesNothing)
{
    // The returned holder keeps the file locked for as long as it lives; the cases that need no
    // lock return null.
    struct Case {
        const char* label;
        std::function<std::unique_ptr<test::ExclusiveLockHolder>()> spoil;
    } cases[] = {
        {"read-only",
         [&] {
             test::SetMode(dir / "test.dir", 0444);
             return nullptr;
         }},
        {"held by another program", [&] { return std::make_unique<test::ExclusiveLockHolder>(dir / "test.dir"); }},
        {"missing",
         [&] {
             std::filesystem::rename(dir / "test.dir", dir / "aside");
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto holder = c.spoil();
        ui.ClearRecords();
        SelectOnly({0, 2});
        ui.confirmations.push_back(Answer::Yes);
        ui.RunCommand([&] { editor.DeleteFiles(); });
        // The lock is needed only while the command runs, and is let go before the file is
        // restored and read.
        holder.reset();
        EXPECT_THAT(ui.errors, ElementsAre(DirBusy));
        EXPECT_THAT(Names(), ElementsAre("a", "b", "c"));
        EXPECT_EQ(editor.lbDisplay.Count(), 3);
        EXPECT_TRUE(ui.statuses.empty());  // refused before the first removal
        EXPECT_FALSE(ui.busy);
        // Undoes the "missing" case. The following cases and the comparison below need the file
        // under its own name.
        if (std::filesystem::exists(dir / "aside"))
            std::filesystem::rename(dir / "aside", dir / "test.dir");
        test::SetMode(dir / "test.dir", 0644);
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
    }
}

TEST_F(DeleteTest, AFailedWriteLeavesTheOldDirectoryWholeOnDiskAndInMemory)
{
    ArchiveBuilder big;
    // The 199 records left after the deletion take 6368 bytes, far above the limit of 1000, so the
    // write fails partway.
    for (int i = 0; i < 200; ++i)
        big.Record("e" + std::to_string(i), i, 1);
    Open(big);
    int code = test::RunWithFileSizeLimit(1000, [&] {
        SelectOnly({0});
        ui.confirmations.push_back(Answer::Yes);
        ui.RunCommand([&] { editor.DeleteFiles(); });
        // The checks made under the limit are folded into one result, 0 when all of them hold,
        // which is compared afterwards.
        bool ok = ui.ErrorBoxes() == std::vector<std::string>{"Disque plein."} && editor.Opened().Count() == 200 &&
                  editor.lbDisplay.Count() == 200 && !ui.busy;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(big.entries));
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // Just the data file and the directory file.
    EXPECT_EQ(files, 2);  // no temporary file left behind
}

}  // namespace
}  // namespace dunvik
