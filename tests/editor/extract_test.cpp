/*
 * Tests extracting entries to a folder: rows are selected, the folder choice is queued,
 * ExtractFiles runs, and the files in the output folder are compared with the archive's sectors. A
 * record knows its size in sectors only, so an extracted file is a whole number of sectors long,
 * padding included. An error ends the command at the entry that caused it: entries before it stay
 * extracted and later ones are not tried. The failure cases also check that bad names and bad
 * ranges leave nothing behind, inside the folder or above it.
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

class ExtractTest : public test::EditorTest {
protected:
    std::string out;

    void SetUp() override
    {
        out = dir / "out";
        std::filesystem::create_directory(out);
    }

    // Extracts the given rows into `out`, as the window does, errors going to the error box.
    void Extract(std::initializer_list<int> rows)
    {
        SelectOnly(rows);
        ui.folderChoices.push_back(out);
        ui.RunCommand([&] { editor.ExtractFiles(); });
    }
};

TEST_F(ExtractTest, CopiesWholeSectorsOfEachSelectedEntry)
{
    ArchiveBuilder builder;
    // 3000 bytes take sectors 0 and 1, "b.dff" has sector 2, and the 10 bytes of "c.col" have
    // sector 3.
    builder.AddBytes("a.txd", test::Pattern(3000, 1)).Add("b.dff", 1).AddBytes("c.col", test::Pattern(10, 2));
    Open(builder);
    options.LastFileDir = "/previous/";
    Extract({0, 2});

    EXPECT_THAT(ui.questions, ElementsAre("Choisir le répertoire d'extraction... | /previous/"));
    EXPECT_EQ(options.LastFileDir, out + "/");
    // Both sectors come out, 4096 bytes, though only 3000 were put in.
    EXPECT_EQ(ReadAll(out + "/a.txd"), builder.img.substr(0, 4096));
    EXPECT_EQ(ReadAll(out + "/c.col"), builder.img.substr(3 * 2048, 2048));
    EXPECT_FALSE(std::filesystem::exists(out + "/b.dff"));
    // The percentage counts selected entries, not bytes, and the closing message comes after each
    // entry.
    EXPECT_THAT(ui.statuses, ElementsAre("Extraction... 1/2 (50%)", "Fichier(s) extrait.", "Extraction... 2/2 (100%)",
                                         "Fichier(s) extrait."));
    // The window gets its turn once per extracted entry.
    EXPECT_EQ(ui.pumps, 2);
    EXPECT_EQ(ui.log.front(), "Browse: Choisir le répertoire d'extraction...");
    EXPECT_EQ(ui.log[1], "Working: 1");
    EXPECT_EQ(ui.log.back(), "Working: 0");
    EXPECT_EQ(editor.lbDisplay.SelectedRows(), (std::vector<int>{0, 2}));
}

TEST_F(ExtractTest, NothingHappensWithoutSelectionOrWhenThePickerIsCancelled)
{
    Open(ArchiveBuilder().Add("a", 1));
    options.LastFileDir = "/kept/";
    SelectOnly({});
    editor.ExtractFiles();  // no picker: an unscripted one would fail the test
    SelectOnly({0});
    // No value stands for a cancelled folder dialog.
    ui.folderChoices.push_back(std::nullopt);
    editor.ExtractFiles();
    EXPECT_EQ(options.LastFileDir, "/kept/");
    // The one line comes from the second call; with no selection the dialog is not reached, and
    // neither run turns the busy state on.
    EXPECT_THAT(ui.log, ElementsAre("Browse: Choisir le répertoire d'extraction..."));
}

TEST_F(ExtractTest, NamesAndOrderDecideTheOutputFiles)
{
    // An entry of no sectors must still empty a file that is already there.
    test::WriteAll(out + "/empty", "old contents");
    ArchiveBuilder builder;
    builder.Record("empty", 0, 0)
        .AddBytes("twin", "first")
        .AddBytes("twin", "second")
        .AddBytes(std::string(24, 'L'), "long")
        .AddBytes("caf\xE9.txd", "accent");
    options.SortType = SortOrder::Name;
    Open(builder);
    editor.lbDisplay.SelectAll();
    ui.folderChoices.push_back(out);
    editor.ExtractFiles();

    EXPECT_EQ(ReadAll(out + "/empty"), "");
    EXPECT_EQ(ReadAll(out + "/twin").substr(0, 6), "second");  // the later row wins
    EXPECT_EQ(ReadAll(out + "/" + std::string(24, 'L')).size(), 2048u);
    // The single byte E9 of the record becomes the UTF-8 letter in the file name.
    EXPECT_EQ(ReadAll(out + "/café.txd").substr(0, 6), "accent");
    // In name order the progress counts rows, and the entries come out in that order.
    EXPECT_EQ(ui.statuses[0], "Extraction... 1/5 (20%)");
    // Each entry gives two messages, so the progress of the fifth is at index 8.
    EXPECT_EQ(ui.statuses[8], "Extraction... 5/5 (100%)");
}

// A writer of another process holds the archive: nothing is extracted, and the box says why in words.
TEST_F(ExtractTest, AnArchiveHeldByAnotherWriterIsSaidInUse)
{
    std::string img = Open(ArchiveBuilder().Add("a", 1));
    {
        // Holds the lock until the end of this block, thus during the whole extraction.
        test::ExclusiveLockHolder writer(img);
        Extract({0});
    }
    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre("L'archive est utilisée par un autre programme."));
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(ExtractTest, FailuresEndTheCommandWithTheIoMessage)
{
    // Offsets are in sectors, and each of these records is 3 sectors long. The offset 1 << 20
    // stands for 2 GiB, one byte more than a signed 32-bit byte offset can hold. The outputCreated
    // and outputSize fields tell whether a regular file is at the output path afterwards, and how
    // long it is.
    struct Case {
        const char* label;
        std::string name;
        std::int32_t offset;
        std::function<void(const std::string& img)> spoil;
        const char* message;
        bool outputCreated;
        std::size_t outputSize;
    } cases[] = {
        // Data the file does not hold are refused, naming the entry, before any output is made.
        {"past the end", "far", 1, [](auto&) {}, "L'entrée #2 'far' dépasse la fin du fichier IMG.", false, 0},
        {"negative offset", "neg", -1, [](auto&) {}, "L'entrée #2 'neg' a un offset négatif.", false, 0},
        {"beyond 2 GiB", "huge", 1 << 20, [](auto&) {}, "L'entrée #2 'huge' dépasse la fin du fichier IMG.", false, 0},
        {"read-only output", "ro", 0,
         [this](auto&) {
             // The 4 bytes must survive: a refused output may not be emptied first.
             test::WriteAll(out + "/ro", "keep");
             test::SetMode(out + "/ro", 0444);
         },
         "Accès au fichier refusé.", true, 4},
        // A folder that a name with a slash could reach, inside the output folder and above it.
        {"slash", "sub/x", 0, [this](auto&) { std::filesystem::create_directory(out + "/sub"); },
         "Nom de fichier incorrect.", false, 0},
        {"climbing out", "../x", 0, [](auto&) {}, "Nom de fichier incorrect.", false, 0},
        {"dot dot", "..", 0, [](auto&) {}, "Nom de fichier incorrect.", false, 0},
        {"dot", ".", 0, [](auto&) {}, "Nom de fichier incorrect.", false, 0},
        // An empty name makes the output path the folder itself.
        {"empty", "", 0, [](auto&) {}, "Accès au fichier refusé.", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveBuilder builder;
        // The entry under test is row 2, which the messages call #2, so they count from zero.
        builder.Add("before", 1).Add("spare", 1).Record(c.name, c.offset, 3).Add("after", 1);
        // The file is 6244 bytes long. A record of 3 sectors at offset 0 ends at 6144 and fits, so
        // the cases about names and output fail for that reason alone; at offset 1 it would end at
        // 8192.
        builder.img.resize(3 * 2048 + 100);  // the data file ends inside the fourth sector
        std::string img = builder.Write(dir.path());
        editor.DoOpenArchive(img);
        c.spoil(img);
        ui.ClearRecords();
        // Taken once the archive is open, so any rise is due to the extraction.
        int descriptors = test::OpenDescriptorCount();
        // "before" succeeds, the bad entry is the second of three, hence 67%, and "after" must not
        // be reached.
        Extract({0, 2, 3});

        ASSERT_EQ(ui.FailureBoxes().size(), 1u);
        // Only the start is compared, since the box may say more after the message.
        EXPECT_THAT(ui.FailureBoxes()[0], ::testing::StartsWith(c.message));
        EXPECT_EQ(ui.statuses.back(), "Extraction... 2/3 (67%)");
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
        EXPECT_FALSE(std::filesystem::exists(out + "/after"));
        std::string output = out + "/" + c.name;
        // For an empty name, "." and ".." this path is a folder, which exists in any case, so the
        // test asks for a regular file.
        EXPECT_EQ(std::filesystem::is_regular_file(output), c.outputCreated);
        if (c.outputCreated) {
            EXPECT_EQ(ReadAll(output).size(), c.outputSize);
        }
        EXPECT_FALSE(std::filesystem::exists(out + "/sub/x"));
        // The output folder lies inside the test folder, so this is where "../x" would have
        // landed.
        EXPECT_FALSE(std::filesystem::exists(dir / "x"));
        // Removes "before", the read-only file and the "sub" folder, so that each case starts with
        // an empty output folder.
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
    }
}

}  // namespace
}  // namespace dunvik
