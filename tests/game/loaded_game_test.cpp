// The game's text files read as the game reads them, and as outside bytes: bounded, every number
// checked, a file that cannot be read told and the rest read.
#include "game/game_paths.h"
#include "game/game_text.h"
#include "game/loaded_game.h"
#include "support/game_folder_builder.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::TempDir;

std::vector<std::vector<std::string>> FieldsOf(std::string_view bytes)
{
    std::vector<std::vector<std::string>> lines;
    GameLineReader reader(bytes);
    GameLine line;
    int number = 0;
    while (reader.Next(line)) {
        EXPECT_EQ(line.number, ++number);
        lines.emplace_back(line.fields.begin(), line.fields.end());
    }
    return lines;
}

TEST(GameLineReaderTest, LinesAreCutIntoFieldsAsTheGameCutsThem)
{
    using Lines = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        std::string bytes;
        Lines fields;
    } cases[] = {
        {"commas and blanks", "1000, house,town  ,\t100,0", {{"1000", "house", "town", "100", "0"}}},
        {"CRLF, blank lines, no last break", "objs\r\n\r\n1, a, b\r\nend", {{"objs"}, {}, {"1", "a", "b"}, {"end"}}},
        {"comments", "# all\n1, a # b, c\n#\n", {{}, {"1", "a"}, {}}},
        {"control characters separate",
         "1\x01"
         "a\x1f"
         "b",
         {{"1", "a", "b"}}},
        {"a line cut at 256 characters",
         std::string(250, 'x') + " abcdefgh\nnext",
         {{std::string(250, 'x'), "abcde"}, {"next"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FieldsOf(c.bytes), c.fields);
    }
    std::string longLine = std::string(300, 'y') + "\nz";
    GameLineReader reader(longLine);
    GameLine line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_TRUE(line.cut);
    EXPECT_EQ(line.text.size(), GameLineLength);
    ASSERT_TRUE(reader.Next(line));
    EXPECT_FALSE(line.cut);

    std::string crlf = "objs\r\n\r\n";
    GameLineReader lines(crlf);
    for (std::string_view text : {"objs", ""}) {
        ASSERT_TRUE(lines.Next(line));
        EXPECT_EQ(line.text, text);  // without the "\r" of its break
    }
}

TEST(GameLineReaderTest, NumbersAreWholeDecimalNumbers)
{
    struct Case {
        const char* text;
        bool number;
        std::int64_t value;
    } cases[] = {{"0", true, 0},
                 {"-1", true, -1},
                 {"+7", true, 7},
                 {"19999", true, 19999},
                 {"12a", false, 0},
                 {"", false, 0},
                 {"-", false, 0},
                 {"+-5", false, 0},
                 {"1.5", false, 0},
                 {"0x10", false, 0},
                 {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = 0;
        EXPECT_EQ(ParseGameInteger(c.text, value), c.number);
        if (c.number)
            EXPECT_EQ(value, c.value);
    }
}

TEST(GameTextFileTest, AFileIsReadUpToItsBoundAndWhatCannotBeReadIsTold)
{
    TempDir dir;
    // A sparse file of 4 GiB: only the bound is read.
    {
        test::WriteAll(dir / "huge.dat", "IDE DATA\\X.IDE\n");
        std::filesystem::resize_file(dir / "huge.dat", std::int64_t{4} << 30);
        GameTextFile text = ReadGameTextFile(dir / "huge.dat", "data/gta.dat");
        EXPECT_EQ(static_cast<std::int64_t>(text.bytes.size()), MaxGameTextBytes);
        EXPECT_TRUE(text.bytes.starts_with("IDE DATA\\X.IDE\n"));
        EXPECT_THAT(text.problem, HasSubstr("4 Gio"));
        EXPECT_THAT(text.problem, HasSubstr("seuls ses 32 Mio premiers sont lus"));
    }
    GameTextFile missing = ReadGameTextFile(dir / "none.ide", "x.ide");
    EXPECT_FALSE(missing.opened);
    EXPECT_FALSE(missing.problem.empty());
    std::filesystem::create_directory(dir / "folder.ide");
    GameTextFile folder = ReadGameTextFile(dir / "folder.ide", "folder.ide");
    EXPECT_EQ(folder.problem, "Ce n'est pas un fichier ordinaire (un dossier, un tube ou un périphérique).");
    EXPECT_FALSE(folder.opened);
    test::WriteAll(dir / "small.ide", "objs\nend\n");
    GameTextFile small = ReadGameTextFile(dir / "small.ide", "small.ide");
    EXPECT_EQ(small.bytes, "objs\nend\n");
    EXPECT_EQ(small.problem, "");
}

TEST(GamePathsTest, NamesAreFoundWhateverTheirCaseAndEachFolderIsListedOnce)
{
    TempDir root;
    test::WriteAll(root / "x", "");
    std::filesystem::create_directories(root / "Data/Maps");
    test::WriteAll(root / "Data/Maps/Town.ide", "");
    test::WriteAll(root / "Data/Maps/twice.ide", "");
    test::WriteAll(root / "Data/Maps/TWICE.ide", "");
    GamePaths paths(root.path() + "/");
    FoundPath town = paths.Find("DATA\\MAPS\\TOWN.IDE");
    EXPECT_TRUE(town.found);
    EXPECT_EQ(town.path, root / "Data/Maps/Town.ide");
    // Two names that differ only by case: the exact one, else none.
    EXPECT_EQ(paths.Find("data/maps/TWICE.ide").path, root / "Data/Maps/TWICE.ide");
    EXPECT_FALSE(paths.Find("data/maps/Twice.ide").found);
    FoundPath gone = paths.Find("DATA\\GONE\\A.IDE");
    EXPECT_FALSE(gone.found);
    EXPECT_EQ(gone.path, root / "Data/GONE/A.IDE");
    // A name made meanwhile in a folder already listed is not seen: the folder is listed once.
    test::WriteAll(root / "Data/Maps/late.ide", "");
    EXPECT_FALSE(paths.Find("DATA\\MAPS\\LATE.IDE").found);
    EXPECT_TRUE(GamePaths(root.path() + "/").Find("DATA\\MAPS\\LATE.IDE").found);
    EXPECT_EQ(ShownGamePath("DATA\\.\\Maps\\\\x.IDE"), "DATA/Maps/x.IDE");
}

TEST(LoadedGameTest, SectionsAreReadInAnyCaseAndOnlyWhereTheGameReadsThem)
{
    std::vector<ItemDefinition> definitions;
    std::vector<DictionaryParent> parents;
    std::vector<LoadNote> notes;
    std::string ide = "OBJS\n1, a, b, 1, 0\nEnd\nweap\n2, gun, gun\nend\nanim\n3, x, y\nend\ntxdp\nb, c\nend\n"
                      "cars\n4, car\nend\npath\n5, p, p\nend\n";
    for (Game game : {Game::III, Game::VC, Game::SA}) {
        SCOPED_TRACE(GameName(game));
        definitions.clear();
        parents.clear();
        notes.clear();
        ReadItemDefinitions(game, ide, 7, definitions, parents, notes);
        std::vector<std::int64_t> ids;
        for (const ItemDefinition& definition : definitions)
            ids.push_back(definition.id);
        std::vector<std::int64_t> expected = game == Game::III  ? std::vector<std::int64_t>{1}
                                             : game == Game::VC ? std::vector<std::int64_t>{1, 2}
                                                                : std::vector<std::int64_t>{1, 2, 3};
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(parents.size(), game == Game::SA ? 1u : 0u);
        ASSERT_EQ(notes.size(), 1u);  // the "cars" line without its dictionary
        EXPECT_EQ(notes[0].kind, "line-malformed");
        EXPECT_EQ(notes[0].where.file, 7u);
        EXPECT_EQ(notes[0].where.line, 14);
        EXPECT_EQ(definitions[0].where.line, 2);
        EXPECT_EQ(definitions[0].model, "a");
        EXPECT_EQ(definitions[0].dictionary, "b");
    }
}

// The names the findings give the sections, as the files write them.
TEST(LoadedGameTest, EachSectionHasTheNameItIsWrittenWith)
{
    for (auto [section, name] : std::vector<std::pair<ModelSection, std::string>>{{ModelSection::Objects, "objs"},
                                                                                  {ModelSection::TimedObjects, "tobj"},
                                                                                  {ModelSection::Hierarchy, "hier"},
                                                                                  {ModelSection::Vehicles, "cars"},
                                                                                  {ModelSection::Peds, "peds"},
                                                                                  {ModelSection::Weapons, "weap"},
                                                                                  {ModelSection::Animated, "anim"}})
        EXPECT_EQ(SectionName(section), name);
}

TEST(LoadedGameTest, ABinaryPlacementWhoseRecordsPassItsEndIsRefused)
{
    std::string whole = test::BinaryPlacementOf({10, 11}, {-1});
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        {"whole", whole, true},
        {"cut in its last car", whole.substr(0, whole.size() - 1), false},
        {"no header", "bnry", false},
        {"another magic", "xnry" + whole.substr(4), false},
        {"a count past the end", whole.substr(0, 4) + std::string("\xff\xff\xff\x7f", 4) + whole.substr(8), false},
        {"an offset past the end", whole.substr(0, 28) + std::string("\xff\xff\xff\xff", 4) + whole.substr(32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Placement> placements;
        std::string problem;
        std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(ReadBinaryPlacement(bytes, {2, 5}, placements, problem), c.read);
        if (!c.read) {
            EXPECT_FALSE(problem.empty());
            continue;
        }
        ASSERT_EQ(placements.size(), 3u);
        EXPECT_EQ(placements[1].id, 11);
        EXPECT_EQ(placements[1].record, 1u);
        EXPECT_EQ(placements[2].id, -1);
        EXPECT_TRUE(placements[2].parkedCar);
        EXPECT_EQ(placements[2].binary->entry, 5);
    }
}

TEST(LoadedGameTest, ThousandsOfLinesNamingMissingFilesAreReadQuickly)
{
    TempDir root;
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "IDE DATA\\MAPS\\MISSING" + std::to_string(i) + ".IDE\r\nCDIMAGE MODELS\\GONE" + std::to_string(i) +
                 ".IMG\r\n";
    test::WriteGameFile(root.path(), "data/default.dat", "");
    test::WriteGameFile(root.path(), "data/gta3.dat", lines);
    test::MakeGameArchive(root / "models/gta3.img", {});
    std::filesystem::create_directories(root / "data/maps");
    for (int i = 0; i < 50; ++i)
        test::WriteAll(root / ("data/maps/other" + std::to_string(i) + ".ide"), "");
    LoadedGame game = LoadGame(ReadGameFolder(root.path()));
    EXPECT_EQ(game.files.size(), 10002u);
    EXPECT_EQ(game.archives.size(), 10001u);
    EXPECT_FALSE(game.files[2].found);
}

}  // namespace
}  // namespace dunvik
