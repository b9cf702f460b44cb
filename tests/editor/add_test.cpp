/*
 * Tests adding files to an open archive: the answer of the file dialog is queued, AddFiles runs,
 * and the outcome is checked in the editor, in the recorded user interface calls and in the two
 * files on disk. The data file is made of 2048-byte sectors, and the directory file has one
 * 32-byte record per entry whose Offset and Size count sectors. SetUp opens an archive with one
 * entry of two sectors, so new data are expected from sector 2 on. Tests that look for error boxes
 * run the command through ui.RunCommand.
 */
#include "support/editor_fixture.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

class AddTest : public test::EditorTest {
protected:
    std::string src;
    std::string img;

    void SetUp() override
    {
        src = dir / "src";
        std::filesystem::create_directory(src);
        img = Open(ArchiveBuilder().Add("old.txd", 2));
    }

    // Makes a file to add and returns its full path, in the form the scripted dialog hands back.
    std::string Source(const std::string& name, const std::string& bytes)
    {
        test::WriteAll(src + "/" + name, bytes);
        return src + "/" + name;
    }
};

TEST_F(AddTest, AppendsSectorAlignedDataAndOneRecordPerFile)
{
    // The sizes lie around the sector edges: an empty file takes no sector, 2048 bytes fill one
    // exactly and 2049 need a second.
    struct Case {
        std::size_t bytes;
        std::int32_t sectors;
    } cases[] = {{0, 0}, {1, 1}, {2048, 1}, {2049, 2}, {4096, 2}};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        files.push_back(Source("f" + std::to_string(i), test::Pattern(cases[i].bytes, static_cast<int>(i))));
    options.LastFileDir = "/before/";
    ui.fileChoices.push_back(files);
    editor.AddFiles();

    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].title, "Ajouter des Fichiers...");
    EXPECT_EQ(ui.fileRequests[0].filter, "Tous les fichiers (*.*)|*.*");
    EXPECT_EQ(ui.fileRequests[0].initialDir, "/before/");
    EXPECT_TRUE(ui.fileRequests[0].multiSelect);
    // The remembered folder is that of the added files, with a slash at its end.
    EXPECT_EQ(options.LastFileDir, src + "/");

    std::string data = ReadAll(img);
    std::vector<TDirEntry> dirEntries = test::ReadDir(dir / "test.dir");
    ASSERT_EQ(dirEntries.size(), 1 + std::size(cases));
    // Sectors 0 and 1 belong to old.txd. The offsets then run 2, 2, 3, 4, 6, because the empty
    // file takes no room, and the data file ends at sector 8, or 16384 bytes.
    std::int32_t expectedOffset = 2;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TDirEntry& entry = dirEntries[i + 1];
        EXPECT_EQ(EntryName(entry), "f" + std::to_string(i));
        EXPECT_EQ(entry.Offset, expectedOffset) << i;
        EXPECT_EQ(entry.Size, cases[i].sectors) << i;
        std::string stored =
            data.substr(static_cast<std::size_t>(entry.Offset) * 2048, static_cast<std::size_t>(entry.Size) * 2048);
        std::string expected = test::Pattern(cases[i].bytes, static_cast<int>(i));
        // The rest of the last sector must be zeros: for 2049 bytes that is 2047 of them.
        expected.resize(static_cast<std::size_t>(cases[i].sectors) * 2048, '\0');
        EXPECT_EQ(stored, expected) << i;
        expectedOffset += cases[i].sectors;
    }
    EXPECT_EQ(data.size(), static_cast<std::size_t>(expectedOffset) * 2048);

    // The archive is closed and loaded again once the last file is in, so those two messages come
    // before the final one.
    EXPECT_THAT(ui.statuses, ElementsAre("Ajout... 1/5", "Ajout... 2/5", "Ajout... 3/5", "Ajout... 4/5", "Ajout... 5/5",
                                         "Archive fermée.", "Archive chargée.", "Fichier(s) ajouté."));
    EXPECT_EQ(editor.Opened().Count(), 6);
    // After the reload the current row is the last added file, while the selection is on the first
    // row.
    EXPECT_EQ(editor.lbDisplay.SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(editor.lbDisplay.Current(), 5);
    EXPECT_EQ(ui.log.back(), "Working: 0");
}

TEST_F(AddTest, NamesAreCutTo24BytesAndStoredAsWindows1252)
{
    std::string longName(30, 'n');
    // The same file is given twice, and both entries must be kept: a name already present is no
    // reason to refuse or replace.
    ui.fileChoices.push_back({Source(longName, "x"), Source("café.txd", "y"), Source("café.txd", "y")});
    editor.AddFiles();
    EXPECT_THAT(Names(), ElementsAre("old.txd", std::string(24, 'n'), "caf\xE9.txd", "caf\xE9.txd"));
    std::string dirBytes = ReadAll(dir / "test.dir");
    // The name field starts at byte 8 of a record and takes 24 bytes, so a name of full length has
    // no terminator. Record 1 starts at byte 32 and record 2 at 64.
    EXPECT_EQ(dirBytes.substr(32 + 8, 24), std::string(24, 'n'));
    // The accented letter is two bytes in the UTF-8 path but one, E9, in the record, which makes 8
    // bytes of name and 16 of zeros.
    EXPECT_EQ(dirBytes.substr(64 + 8, 24), std::string("caf\xE9.txd") + std::string(16, '\0'));
}

TEST_F(AddTest, AReadOnlySourceIsAdded)
{
    std::string file = Source("ro.bin", "read me");
    // Opening the source for writing as well would be refused with this mode.
    test::SetMode(file, 0444);
    ui.fileChoices.push_back({file});
    ui.RunCommand([&] { editor.AddFiles(); });
    EXPECT_TRUE(ui.ErrorBoxes().empty());
    EXPECT_EQ(editor.Opened().Count(), 2);
}

TEST_F(AddTest, CancelDoesNothing)
{
    options.LastFileDir = "/kept/";
    // An empty list stands for a cancelled dialog. The log then holds the dialog alone, so the
    // busy state was not even entered.
    ui.fileChoices.push_back({});
    editor.AddFiles();
    EXPECT_THAT(ui.log, ElementsAre("OpenFiles: Ajouter des Fichiers..."));
    EXPECT_EQ(options.LastFileDir, "/kept/");
}

TEST_F(AddTest, AFailureMidBatchKeepsWhatWasAddedAndShowsIt)
{
    std::string first = Source("first", "1"), missing = src + "/missing", third = Source("third", "3");
    std::string imgBefore = ReadAll(img);
    // Compared again after the failure, to show that the error path closes what it opened.
    int descriptors = test::OpenDescriptorCount();
    ui.fileChoices.push_back({first, missing, third});
    // The missing file ends the batch: "first" stays with its one sector, and "third" is not added
    // although it exists.
    ui.RunCommand([&] { editor.AddFiles(); });

    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre("Fichier introuvable."));
    EXPECT_THAT(Names(), ElementsAre("old.txd", "first"));  // reloaded before the error
    EXPECT_EQ(editor.lbDisplay.Count(), 2);
    EXPECT_EQ(test::ReadDir(dir / "test.dir").size(), 2u);
    EXPECT_EQ(ReadAll(img).size(), imgBefore.size() + 2048);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

TEST_F(AddTest, ARefusedArchiveFileChangesNothing)
{
    // Each spoil step runs after the archive is opened, so it is the adding that meets the refusal
    // and not the loading.
    struct Case {
        const char* label;
        std::function<void()> spoil;
        const char* message;
        std::string appended;  // to the data file
    } cases[] = {
        {"read-only data file", [&] { test::SetMode(img, 0444); }, "Accès au fichier refusé.", ""},
        // Refused before the data go in, which nothing could name.
        {"read-only directory file", [&] { test::SetMode(dir / "test.dir", 0444); }, "Accès au fichier refusé.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new archive for each case, so that one refusal cannot colour the next.
        img = Open(ArchiveBuilder().Add("old.txd", 2));
        c.spoil();
        std::string dirBefore = ReadAll(dir / "test.dir");
        std::string imgBefore = ReadAll(img);
        ui.fileChoices.push_back({Source("new", "n")});
        ui.RunCommand([&] { editor.AddFiles(); });
        EXPECT_EQ(ui.ErrorBoxes().back(), c.message);
        EXPECT_EQ(ReadAll(dir / "test.dir"), dirBefore);
        EXPECT_FALSE(ui.busy);
        std::string imgAfter = ReadAll(img);
        EXPECT_TRUE(imgAfter.starts_with(imgBefore));
        // The min keeps substr from throwing if the file has become shorter, and leaves that
        // failure to the check above.
        EXPECT_EQ(imgAfter.substr(std::min(imgBefore.size(), imgAfter.size())), c.appended);
        // Writable again, so that the next round can write the same two files.
        test::SetMode(img, 0644);
        test::SetMode(dir / "test.dir", 0644);
    }
}

TEST_F(AddTest, RaggedArchiveFilesAreSquaredBeforeAppending)
{
    // The data file ends 5 bytes into its second sector, and the directory file has 4 bytes after
    // its only whole record.
    test::WriteAll(img, std::string(2048 + 5, 'd'));
    std::string dirBytes = ReadAll(dir / "test.dir") + "junk";
    test::WriteAll(dir / "test.dir", dirBytes);
    editor.DoOpenArchive(img);
    ui.fileChoices.push_back({Source("new", "payload")});
    editor.AddFiles();

    std::string data = ReadAll(img);
    // The data are filled with 2043 zeros up to 4096, and the new sector follows. In the directory
    // file the stray bytes give way to the new record, which makes 64 bytes.
    ASSERT_EQ(data.size(), 3u * 2048);
    EXPECT_EQ(data.substr(2048 + 5, 2048 - 5), std::string(2043, '\0'));
    EXPECT_EQ(data.substr(4096, 7), "payload");
    std::vector<TDirEntry> entries = test::ReadDir(dir / "test.dir");
    EXPECT_EQ(ReadAll(dir / "test.dir").size(), 64u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Offset, 2);
    EXPECT_EQ(entries[1].Size, 1);
}

}  // namespace
}  // namespace dunvik
