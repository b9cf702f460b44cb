#include "support/editor_fixture.h"
#include "support/process.h"

#include <cstring>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::ReadAll;

class ReplaceTest : public test::EditorTest {
protected:
    std::string img;
    ArchiveBuilder builder;

    // Rows 0 to 3 follow the order of these calls. "target.txd" is row 1 and takes bytes 2048 to
    // 6143 of the data file; "zero" has a record but no sectors.
    void SetUp() override
    {
        builder.Add("first", 1).Add("target.txd", 2).Record("zero", 3, 0).Add("last", 1);
        img = Open(builder);
    }

    // Each call writes to the same path, so a later replacement overwrites an earlier one. Tests
    // get the expected bytes by calling Pattern again with the same size and seed.
    std::string Replacement(std::size_t size)
    {
        std::string path = dir / "new.bin";
        test::WriteAll(path, test::Pattern(size, 9));
        return path;
    }
};

TEST_F(ReplaceTest, OverwritesTheEntrysSectorsWithDataThenZeros)
{
    // The full-size file comes first so that the shorter ones have old bytes to clear: after the
    // 4096 bytes, the 100-byte file must be followed by 3996 zeros, and the empty one must blank
    // both sectors.
    for (std::size_t size : {std::size_t{4096}, std::size_t{100}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        SelectOnly({1});
        ui.fileChoices.push_back({Replacement(size)});
        ui.log.clear();
        ui.RunCommand([&] { editor.ReplaceFile(); });
        std::string data = ReadAll(img);
        std::string expected = test::Pattern(size, 9);
        expected.resize(4096, '\0');
        EXPECT_EQ(data.substr(2048, 4096), expected);
        // The sectors before and after the entry must stay as they were, and the file must not
        // grow or shrink.
        EXPECT_EQ(data.substr(0, 2048), builder.img.substr(0, 2048));
        EXPECT_EQ(data.substr(6144), builder.img.substr(6144));
        EXPECT_EQ(data.size(), builder.img.size());
        // The file dialog comes before the busy state, which begins only once a file has been
        // chosen.
        EXPECT_THAT(ui.log,
                    ElementsAre("OpenFiles: Remplacement...", "Working: 1", "Status: Fichier remplacé.", "Working: 0"));
    }
    // The directory still gives the entry 2 sectors after the smaller replacements; the real
    // length of the new data is recorded nowhere.
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
}

TEST_F(ReplaceTest, DialogOffersTheEntryNameAndRemembersTheFolder)
{
    options.LastFileDir = "/from/";
    SelectOnly({1});
    ui.fileChoices.push_back({});
    ui.RunCommand([&] { editor.ReplaceFile(); });
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].defaultName, "target.txd");
    EXPECT_EQ(ui.fileRequests[0].initialDir, "/from/");
    EXPECT_EQ(ui.fileRequests[0].filter, "Tous les fichiers (*.*)|*.*");
    EXPECT_FALSE(ui.fileRequests[0].multiSelect);
    EXPECT_EQ(options.LastFileDir, "/from/");
}

TEST_F(ReplaceTest, AFileLargerThanTheEntryIsRefused)
{
    // The limit is the room the entry has: 2 sectors hold 4096 bytes, so 4097 is one too many, and
    // an entry of size 0 refuses even a single byte.
    struct Case {
        int row;
        std::size_t size;
        const char* name;
    } cases[] = {{1, 4097, "target.txd"}, {2, 1, "zero"}};
    for (const Case& c : cases) {
        SelectOnly({c.row});
        ui.fileChoices.push_back({Replacement(c.size)});
        ui.RunCommand([&] { editor.ReplaceFile(); });
        EXPECT_EQ(ui.errors.back(), std::string("Le fichier est trop gros pour remplacer '") + c.name + "'");
        EXPECT_EQ(options.LastFileDir, dir.path() + "/");  // remembered all the same
    }
    EXPECT_EQ(ReadAll(img), builder.img);
    EXPECT_FALSE(ui.busy);
}

TEST_F(ReplaceTest, AReadOnlyReplacementIsAccepted)
{
    std::string path = Replacement(10);
    // The replacement is only read, so lacking write permission on it must not matter.
    test::SetMode(path, 0444);
    SelectOnly({1});
    ui.fileChoices.push_back({path});
    ui.RunCommand([&] { editor.ReplaceFile(); });
    EXPECT_TRUE(ui.ErrorBoxes().empty());
    EXPECT_EQ(ReadAll(img).substr(2048, 10), test::Pattern(10, 9));
}

TEST_F(ReplaceTest, OnlyWithExactlyOneSelectedRow)
{
    SelectOnly({0, 1});
    ui.RunCommand([&] { editor.ReplaceFile(); });
    ui.RunCommand([&] { editor.RenameFile(); });
    SelectOnly({});
    ui.RunCommand([&] { editor.ReplaceFile(); });
    ui.RunCommand([&] { editor.RenameFile(); });
    // Both commands do nothing at all, without an error box; a rename would have shown its prompt
    // in ui.questions.
    EXPECT_TRUE(ui.fileRequests.empty());
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ReplaceTest, UnreachableOrReadOnlyTargetsChangeNothing)
{
    // The fixture's archive is already open, so the extra record is written to the directory file
    // by hand and the archive opened again. It becomes row 4.
    builder.Record("neg", -1, 1);
    test::WriteAll(dir / "test.dir", test::DirBytes(builder.entries));
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    struct Case {
        const char* label;
        int row;
        unsigned imgMode;
        const char* message;
    } cases[] = {{"negative offset", 4, 0644, "L'entrée #4 'neg' a un offset négatif."},
                 {"read-only data file", 1, 0444, "Accès au fichier refusé."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::SetMode(img, c.imgMode);
        int descriptors = test::OpenDescriptorCount();
        SelectOnly({c.row});
        editor.lbDisplay.SetCurrent(0);  // the focus elsewhere does not matter
        // The replacement is empty, yet both targets are still refused: the command does not
        // depend on having bytes to write before it notices the problem.
        ui.fileChoices.push_back({Replacement(0)});
        ui.RunCommand([&] { editor.ReplaceFile(); });
        ASSERT_FALSE(ui.FailureBoxes().empty());
        EXPECT_EQ(ui.FailureBoxes().back(), c.message);
        EXPECT_EQ(ReadAll(img), builder.img);
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    }
}

using RenameTest = test::EditorTest;

TEST_F(RenameTest, WritesOneRecordAndRebuildsTheList)
{
    ArchiveBuilder builder;
    builder.Record("alpha", 7, 1).Record("beta", 9, 2).Record("gamma", 11, 3);
    Open(builder);
    struct Case {
        std::string typed;
        std::string stored;
    } cases[] = {
        {std::string(24, 'z'), std::string(24, 'z')},
        {"", ""},
        {"été", "\xE9t\xE9"},
        {"€", "\x80"},
        {" spaced ", " spaced "},
    };
    for (const Case& c : cases) {
        SelectOnly({1});
        ui.promptAnswers.push_back(c.typed);
        ui.RunCommand([&] { editor.RenameFile(); });
        std::vector<TDirEntry> onDisk = test::ReadDir(dir / "test.dir");
        ASSERT_EQ(onDisk.size(), 3u);
        EXPECT_EQ(EntryName(onDisk[1]), c.stored);
        EXPECT_EQ(onDisk[1].Offset, 9);
        EXPECT_EQ(onDisk[1].Size, 2);
        EXPECT_EQ(std::memcmp(&onDisk[2], &builder.entries[2], 32), 0);
        EXPECT_EQ(editor.Opened().Entries()[1].Name(), c.stored);
        EXPECT_EQ(ui.statuses.back(), "Fichier renommé.");
    }
    EXPECT_EQ(ui.questions.front(), "Renommer... | Entrer le nouveau nom pour 'beta'... | beta");
}

TEST_F(RenameTest, TooLongUnwritableOrCancelledChangesNothing)
{
    ArchiveBuilder builder;
    builder.Record("alpha", 0, 1);
    Open(builder);
    SelectOnly({0});
    ui.promptAnswers.push_back(std::string(25, 'x'));
    ui.RunCommand([&] { editor.RenameFile(); });
    EXPECT_THAT(ui.errors, ElementsAre("Les noms ont une longueur maximum de 24"));
    // No value means the prompt was cancelled, which adds no error. That differs from an empty
    // string, which is a valid name.
    ui.promptAnswers.push_back(std::nullopt);
    ui.RunCommand([&] { editor.RenameFile(); });
    // A character Windows-1252 lacks is refused, never stored as "?".
    ui.promptAnswers.push_back("Ωtest.dff");
    ui.RunCommand([&] { editor.RenameFile(); });
    // The same box as the other refusals.
    EXPECT_THAT(ui.errors, ElementsAre("Les noms ont une longueur maximum de 24",
                                       "Le nom 'Ωtest.dff' ne peut pas s'écrire en Windows-1252."));
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
    EXPECT_THAT(Names(), ElementsAre("alpha"));
}

TEST_F(RenameTest, NameOrderMovesTheRenamedEntry)
{
    options.SortType = SortOrder::Name;
    Open(ArchiveBuilder().Record("a", 0, 1).Record("b", 0, 1).Record("c", 0, 1));
    SelectOnly({0});
    ui.promptAnswers.push_back("z");
    ui.RunCommand([&] { editor.RenameFile(); });
    // Entry 0 is now "z" and moves to the last row, while entries 1 and 2 move up. The numbers are
    // directory positions, which the rename does not change.
    EXPECT_THAT(RowIndices(), ElementsAre(1, 2, 0));
}

TEST_F(RenameTest, AFailedWriteKeepsTheOldNameInMemory)
{
    ArchiveBuilder builder;
    for (int i = 0; i < 4; ++i)
        builder.Record("n" + std::to_string(i), i, 1);
    Open(builder);
    // The record lies past what the file may grow to, so its write comes up short.
    int code = test::RunWithFileSizeLimit(64, [&] {
        SelectOnly({3});
        ui.promptAnswers.push_back("renamed");
        ui.RunCommand([&] { editor.RenameFile(); });
        bool ok = ui.ErrorBoxes() == std::vector<std::string>{"Disque plein."} &&
                  editor.Opened().Entries()[3].Name() == "n3" && !ui.busy;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
}

}  // namespace
}  // namespace dunvik
