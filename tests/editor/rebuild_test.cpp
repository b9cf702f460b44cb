#include "support/editor_fixture.h"
#include "support/process.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

const char* const Question = "La reconstruction de l'archive peut prendre quelques minutes.\n\nVoulez-vous continuer?";

class RebuildTest : public test::EditorTest {
protected:
    // Anything beside the archive's two files.
    bool TemporaryLeft() const
    {
        // This relies on the archive being written under the name "test"; files of an archive with
        // another name would count as left over.
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename() != "test.img" && entry.path().filename() != "test.dir")
                return true;
        return false;
    }

    // Offsets and sizes count sectors of 2048 bytes, widened before the multiplication so that it
    // cannot overflow 32 bits. A count running past the end is cut short by substr, but a start
    // past the end throws, and a negative count has to be clamped to 0 by the caller.
    std::string Sectors(const std::string& img, std::int32_t first, std::int32_t count) const
    {
        return img.substr(static_cast<std::size_t>(first) * 2048, static_cast<std::size_t>(count) * 2048);
    }
};

TEST_F(RebuildTest, PacksEntriesInDirectoryOrder)
{
    // Each entry lands where the previous one ended. In "empty and negative sizes" the first entry
    // takes sector 0, the next two take no room and get offset 1, and the fourth starts at 1 as
    // well. Entries that shared sectors each get their own copy, so {3, 2} twice becomes offsets 0
    // and 2 and the file grows to 4 sectors.
    struct Case {
        const char* label;
        std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // old offset, size
        std::vector<std::int32_t> offsets;
    } cases[] = {
        {"gap after a removal", {{0, 2}, {5, 1}}, {0, 2}},
        {"out of order", {{10, 1}, {0, 1}}, {0, 1}},
        {"shared sectors copied twice", {{3, 2}, {3, 2}}, {0, 2}},
        {"empty and negative sizes", {{4, 1}, {9, 0}, {2, -3}, {6, 2}}, {0, 1, 1, 1}},
        {"entries already packed", {{0, 1}, {1, 2}, {3, 0}, {3, 1}}, {0, 1, 3, 3}},
        {"no entries", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveBuilder builder;
        // Twelve sectors cover every range in the table; the farthest one ends at sector 11.
        builder.img = test::Pattern(12 * 2048, 5);
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            builder.Record("e" + std::to_string(i), c.entries[i].first, c.entries[i].second);
        std::string img = Open(builder);
        ui.ClearRecords();
        ui.confirmations.push_back(Answer::Yes);
        editor.RebuildArchive();

        std::string rebuilt = ReadAll(img);
        std::vector<TDirEntry> onDisk = test::ReadDir(dir / "test.dir");
        ASSERT_EQ(onDisk.size(), c.entries.size());
        std::int32_t total = 0;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(onDisk[i].Offset, c.offsets[i]) << i;
            EXPECT_EQ(onDisk[i].Size, c.entries[i].second);
            EXPECT_EQ(EntryName(onDisk[i]), "e" + std::to_string(i));
            // A negative size is kept in the directory as it is, but counts as 0 for the copy and
            // for the total.
            std::int32_t size = std::max(0, c.entries[i].second);
            EXPECT_EQ(Sectors(rebuilt, c.offsets[i], size), Sectors(builder.img, c.entries[i].first, size));
            total += size;
        }
        // The new data file ends right after the last entry: the gap case keeps 2 + 1 sectors,
        // 6144 bytes, out of the original 12.
        EXPECT_EQ(rebuilt.size(), static_cast<std::size_t>(total) * 2048);
        EXPECT_FALSE(TemporaryLeft());
        EXPECT_EQ(ui.statuses.front(), "Reconstruction...");
        EXPECT_EQ(ui.statuses.back(), "Archive reconstruite.");
        EXPECT_EQ(editor.Opened().Count(), static_cast<std::int32_t>(c.entries.size()));
        // The call is not wrapped in RunCommand here, so the rebuild has to leave the busy state
        // by itself.
        EXPECT_EQ(ui.log.back(), "Working: 0");
    }
}

TEST_F(RebuildTest, ProgressCountsEntries)
{
    ArchiveBuilder builder;
    for (int i = 0; i < 3; ++i)
        builder.Add("e" + std::to_string(i), 1);
    Open(builder);
    ui.ClearRecords();
    ui.confirmations.push_back(Answer::Yes);
    editor.RebuildArchive();
    // The rebuild finishes by closing the archive and opening it again, which is why those two
    // statuses come before the final one. Percentages are rounded: 2 of 3 gives 67.
    EXPECT_THAT(ui.statuses, ElementsAre("Reconstruction...", "Reconstruction... 1/3 (33%)",
                                         "Reconstruction... 2/3 (67%)", "Reconstruction... 3/3 (100%)",
                                         "Archive fermée.", "Archive chargée.", "Archive reconstruite."));
    // One pump of the ui per entry.
    EXPECT_EQ(ui.pumps, 3);
}

TEST_F(RebuildTest, OnlyYesGoesOn)
{
    ArchiveBuilder builder;
    builder.img = test::Pattern(4 * 2048, 1);
    // The entry sits at sector 3, so a rebuild that ran would cut the file from 4 sectors to 1; an
    // unchanged file proves that it did not.
    builder.Record("x", 3, 1);
    std::string img = Open(builder);
    for (Answer answer : {Answer::No, Answer::Cancel}) {
        ui.confirmations.push_back(answer);
        editor.RebuildArchive();
    }
    EXPECT_EQ(ui.questions.back(), Question);
    EXPECT_EQ(ReadAll(img), builder.img);
}

TEST_F(RebuildTest, AFileHeldByAnotherProgramOrReadOnlyChangesNothing)
{
    const char* const imgBusy = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...";
    const char* const dirBusy = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";
    struct Case {
        const char* file;
        bool held;  // else read-only
        const char* box;
        const char* errorBox;
    } cases[] = {
        {"test.img", true, imgBusy, nullptr},
        {"test.dir", true, dirBusy, nullptr},
        {"test.dir", false, nullptr, "Accès au fichier refusé."},
        {"test.img", false, nullptr, "Accès au fichier refusé."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.held ? " held" : " read-only"));
        ArchiveBuilder builder;
        builder.img = test::Pattern(4 * 2048, 3);
        builder.Record("a", 2, 1).Record("b", 0, 1);
        std::string img = Open(builder);
        if (!c.held)
            test::SetMode(dir / c.file, 0444);
        {
            std::unique_ptr<test::ExclusiveLockHolder> other;
            if (c.held)
                other = std::make_unique<test::ExclusiveLockHolder>(dir / c.file);
            ui.confirmations.push_back(Answer::Yes);
            ui.RunCommand([&] { editor.RebuildArchive(); });
        }
        if (c.box)
            EXPECT_THAT(ui.errors, ElementsAre(c.box));
        else
            EXPECT_THAT(ui.ErrorBoxes(), ElementsAre(c.errorBox));
        EXPECT_THAT(ui.statuses, ElementsAre("Reconstruction..."));
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(ReadAll(img), builder.img);
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
        EXPECT_EQ(ToRecord(editor.Opened().Entries()[0]).Offset, 2);
        EXPECT_FALSE(TemporaryLeft());
        test::SetMode(dir / c.file, 0644);
    }
}

// Files put in place by a rename keep the mode and owner of those they replace.
TEST_F(RebuildTest, ModeAndOwnerOfBothFilesAreKept)
{
    ArchiveBuilder builder;
    builder.img = test::Pattern(4 * 2048, 3);
    builder.Record("a", 2, 1).Record("b", 0, 1);
    std::string img = Open(builder);
    // Changing a file's owner takes root rights, so ownership is only set and checked for root;
    // the mode is checked in either case.
    bool root = ::geteuid() == 0;
    for (const char* file : {"test.img", "test.dir"}) {
        test::SetMode(dir / file, 0600);
        if (root) {
            ASSERT_EQ(::chown((dir / file).c_str(), 4321, 4322), 0);
        }
    }
    ui.confirmations.push_back(Answer::Yes);
    editor.RebuildArchive();
    // Without this stop, a rebuild that never ran would pass, since the untouched files have the
    // right mode and owner anyway.
    ASSERT_EQ(ui.statuses.back(), "Archive reconstruite.");
    for (const char* file : {"test.img", "test.dir"}) {
        SCOPED_TRACE(file);
        struct stat info {};
        ASSERT_EQ(::stat((dir / file).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 4322u);
        }
    }
}

// Another program puts a folder where the data file was while the rebuild copies it: the rebuild
// commits, but its new data file cannot take the old one's place. Only a new open, which finishes
// the rebuild, shows the archive as it is, so the editor holds none until then.
TEST_F(RebuildTest, ACommittedRebuildThatCannotBePutInPlaceClosesTheArchive)
{
    ArchiveBuilder builder;
    builder.img = test::Pattern(3 * 2048, 3);
    builder.Record("a", 2, 1).Record("b", 0, 1);
    std::string img = Open(builder);
    ui.onPump = [&] {
        if (ui.pumps == 1) {
            std::filesystem::remove(img);
            std::filesystem::create_directory(img);
        }
    };
    ui.confirmations.push_back(Answer::Yes);
    ui.RunCommand([&] { editor.RebuildArchive(); });
    ui.onPump = nullptr;
    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre("Accès au fichier refusé."));
    EXPECT_FALSE(editor.Loaded());
    EXPECT_FALSE(ui.busy);

    std::filesystem::remove(img);
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    ASSERT_TRUE(editor.Loaded());
    EXPECT_EQ(ReadAll(img), builder.img.substr(2 * 2048, 2048) + builder.img.substr(0, 2048));
    EXPECT_EQ(ToRecord(editor.Opened().Entries()[1]).Offset, 1);
    EXPECT_FALSE(TemporaryLeft());
}

TEST_F(RebuildTest, AFailureMidwayPutsTheOldArchiveBack)
{
    struct Case {
        const char* label;
        unsigned imgMode;
        std::int32_t secondSize;
        const char* message;
        const char* lastStatus;  // each failure ends the command at its own entry's turn
    } cases[] = {
        {"past the end of the data", 0644, 5, "L'entrée #1 'b' dépasse la fin du fichier IMG.",
         "Reconstruction... 2/3 (67%)"},
        {"read-only data file", 0444, 1, "Accès au fichier refusé.", "Reconstruction..."},
        // Entries that would carry the new data file to 2 GiB lie past the end of the old one.
        {"a new data file past 2 GiB", 0644, 1 << 20, "L'entrée #1 'b' dépasse la fin du fichier IMG.",
         "Reconstruction... 2/3 (67%)"},
        {"a new data file of exactly 2 GiB", 0644, (1 << 20) - 1, "L'entrée #1 'b' dépasse la fin du fichier IMG.",
         "Reconstruction... 2/3 (67%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveBuilder builder;
        builder.img = test::Pattern(4 * 2048, 3);
        builder.Record("a", 2, 1).Record("b", 1, c.secondSize).Record("c", 0, 1);
        std::string img = Open(builder);
        test::SetMode(img, c.imgMode);
        int descriptors = test::OpenDescriptorCount();
        ui.ClearRecords();
        ui.confirmations.push_back(Answer::Yes);
        ui.RunCommand([&] { editor.RebuildArchive(); });

        EXPECT_THAT(ui.FailureBoxes(), ElementsAre(c.message));
        EXPECT_EQ(ui.statuses.back(), c.lastStatus);
        EXPECT_EQ(ReadAll(img), builder.img);
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
        EXPECT_FALSE(TemporaryLeft());
        EXPECT_TRUE(editor.Loaded());
        EXPECT_EQ(ToRecord(editor.Opened().Entries()[0]).Offset, 2);  // memory agrees with the files again
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
        struct stat info {};
        ::stat(img.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, c.imgMode);
        test::SetMode(img, 0644);
    }
}

}  // namespace
}  // namespace dunvik
