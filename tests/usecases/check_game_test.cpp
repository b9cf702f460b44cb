// Whole game folders built here from the games' rules (data files, item definitions, placements,
// archives of RenderWare files made from their public descriptions), checked as the game loads them.
#include "game/game_folder.h"
#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"
#include "support/temp_dir.h"
#include "usecases/check_game.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::DictionaryHolding;
using test::ModelUsing;
using test::TempDir;
using test::WholeGame;

struct GameCase {
    Game game;
    const char* ownData;
    std::uint32_t stamp;
    const char* houseLine;  // an "inst" line of ID 1000
    std::int64_t firstIdBeyond;
};

const GameCase Games[] = {
    {Game::III, "data/gta3.dat", test::StampIII, "1000, house, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1", 5500},
    {Game::VC, "data/gta_vc.dat", test::StampVC, "1000, house, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1", 6500},
    {Game::SA, "data/gta.dat", test::StampSA, "1000, house, 0, 0, 0, 0, 0, 0, 0, 1, -1", 20000},
};

// A game with nothing wrong: a car whose shared texture comes from the dictionary a TEXDICTION line
// loads, a house whose roof (in San Andreas) is in its dictionary's txdp parent, a shed that only a
// binary placement places (San Andreas), a random parked car; CRLF, comments and mixed case.
WholeGame CleanGame(const GameCase& game)
{
    bool sa = game.game == Game::SA;
    WholeGame whole;
    whole.files["data/default.dat"] = "# the game's own\r\nIDE DATA\\DEFAULT.IDE\r\n"
                                      "TEXDICTION MODELS\\GENERIC\\VEHICLE.TXD\r\n";
    whole.files[game.ownData] = "IDE data\\maps\\Town.IDE\r\nIPL DATA\\MAPS\\TOWN.IPL\r\n";
    whole.files["data/default.ide"] = "# vehicles\ncars\n400, car1, car1, car, CAR1, CAR1\nend\n";
    whole.files["data/maps/town.ide"] =
        std::string("objs\r\n1000, house, town, 100, 0\r\n1001,Shed,TOWN,100,0 # comment\r\n"
                    "END\r\n") +
        (sa ? "txdp\r\ntown, TownParent\r\nend\r\n" : "");
    whole.files["data/maps/town.ipl"] =
        std::string("inst\n") + game.houseLine + "\nend\n" +
        (sa ? "cars\n0, 0, 0, 0, 400, -1, -1, 0, 0, 0, 0, 0\n0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0\nend\n"
            : "inst\n1001, shed, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1\nend\n");
    whole.files["models/generic/vehicle.txd"] = DictionaryHolding({"vehiclegrunge256"}, game.stamp);
    auto& gta3 = whole.archives["models/gta3.img"];
    gta3 = {
        {"car1.dff", ModelUsing({"body", "vehiclegrunge256"}, game.stamp)},
        {"CAR1.TXD", DictionaryHolding({"Body"}, game.stamp)},
        {"house.dff", ModelUsing({"wall", "roof"}, game.stamp)},
        {"shed.dff", ModelUsing({"wall"}, game.stamp)},
        {"town.txd", DictionaryHolding(sa ? std::vector<std::string>{"wall"} : std::vector<std::string>{"wall", "roof"},
                                       game.stamp)}};
    if (sa) {
        gta3.push_back({"townparent.txd", DictionaryHolding({"roof"}, game.stamp)});
        gta3.push_back({"town_stream0.ipl", test::BinaryPlacementOf({1001}, {-1, 400})});
    }
    return whole;
}

std::vector<GameFinding> CheckFolder(const std::string& root)
{
    return GameCheckFindings(LoadGame(ReadGameFolder(root)));
}

std::vector<std::string> Kinds(const std::vector<GameFinding>& findings)
{
    std::vector<std::string> kinds;
    for (const GameFinding& finding : findings)
        kinds.push_back(finding.kind);
    return kinds;
}

std::string Texts(const std::vector<GameFinding>& findings)
{
    std::string texts;
    for (const GameFinding& finding : findings)
        texts += finding.kind + ": " + finding.text + "\n";
    return texts;
}

TEST(CheckGameTest, ACleanGameOfEachKindHasNoFinding)
{
    for (const GameCase& game : Games) {
        SCOPED_TRACE(GameName(game.game));
        TempDir root;
        test::WriteWholeGame(root.path(), CleanGame(game), game.game == Game::SA);
        LoadedGame loaded = LoadGame(ReadGameFolder(root.path()));
        EXPECT_EQ(loaded.definitions.size(), 3u);
        EXPECT_EQ(loaded.placements.size(), game.game == Game::SA ? 6u : 2u);
        std::vector<GameFinding> findings = GameCheckFindings(loaded);
        EXPECT_TRUE(findings.empty()) << Texts(findings);
    }
}

// What one change to a clean game makes the check find: the kind, where, and what it names.
struct FaultCase {
    const char* what;
    std::vector<Game> games;  // where it applies
    std::function<void(WholeGame&, const GameCase&)> change;
    const char* kind;
    const char* file;  // empty: an archive's
    int line;
    const char* archive;
    std::int32_t index;
    std::optional<std::int64_t> id;
    const char* name;
    const char* textPart;
};

// A finding that names no ID.
constexpr std::int64_t NoId = -99;

void AppendToSection(std::string& file, const std::string& section, const std::string& line)
{
    std::size_t at = file.find(section);
    at = file.find("\n", at) + 1;
    file.insert(at, line);
}

TEST(CheckGameTest, EachFaultIsFoundWhereItLies)
{
    const std::vector<Game> all{Game::III, Game::VC, Game::SA};
    // An ID of nullopt stands for the first ID beyond the game's room.
    const FaultCase cases[] = {
        {"an ID defined twice", all,
         [](WholeGame& w, const GameCase&) {
             w.files["data/maps/town.ide"].replace(0, 6, "objs\r\n1000, shed, town, 1, 0\r\n");
         },
         "id-twice", "data/maps/Town.IDE", 3, "", -1, 1000, "", "le modèle « shed »"},
        {"an ID an object and a vehicle share", all,
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "400, shed, town, 1, 0\r\n");
         },
         "id-twice", "data/maps/Town.IDE", 2, "", -1, 400, "", "planter"},
        {"an ID beyond the game's room", all,
         [](WholeGame& w, const GameCase& g) {
             AppendToSection(w.files["data/maps/town.ide"], "objs",
                             std::to_string(g.firstIdBeyond) + ", shed, town, 1, 0\r\n");
         },
         "id-over-limit", "data/maps/Town.IDE", 2, "", -1, std::nullopt, "", "planter"},
        {"a negative ID", all,
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "-1, shed, town, 1, 0\r\n");
         },
         "id-over-limit", "data/maps/Town.IDE", 2, "", -1, -1, "", "planter"},
        {"a model no archive holds", all,
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "1002, ghost, town, 1, 0\r\n");
         },
         "model-missing", "data/maps/Town.IDE", 2, "", -1, 1002, "ghost", "se figer ou planter"},
        {"a dictionary no archive holds", all,
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "1002, shed, nowhere, 1, 0\r\n");
         },
         "dictionary-missing", "data/maps/Town.IDE", 2, "", -1, 1002, "nowhere", "TEXDICTION"},
        {"a texture neither the dictionary nor its parents hold", all,
         [](WholeGame& w, const GameCase& g) {
             w.archives["models/gta3.img"][2].second = ModelUsing({"wall", "roof", "door"}, g.stamp);
         },
         "texture-missing", "data/maps/Town.IDE", 2, "", -1, 1000, "door", "sans elle"},
        {"a vehicle's texture neither its dictionary nor the shared ones hold", all,
         [](WholeGame& w, const GameCase& g) {
             w.files["models/generic/vehicle.txd"] = DictionaryHolding({"plate"}, g.stamp);
         },
         "texture-missing", "DATA/DEFAULT.IDE", 3, "", -1, 400, "vehiclegrunge256", "MODELS/GENERIC/VEHICLE.TXD"},
        {"a text instance of an ID nothing defines", all,
         [](WholeGame& w, const GameCase& g) {
             std::string unknown = g.houseLine;
             unknown.replace(0, 4, "1234");
             w.files["data/maps/town.ipl"] = "inst\n" + std::string(g.houseLine) + "\n" + unknown + "\nend\n";
         },
         "placement-unknown-id", "DATA/MAPS/TOWN.IPL", 3, "", -1, 1234, "", "en chargeant la carte"},
        {"a parked car of an ID nothing defines",
         {Game::SA},
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ipl"], "cars", "0, 0, 0, 0, 411, -1, -1, 0, 0, 0, 0, 0\n");
         },
         "placement-unknown-id",
         "DATA/MAPS/TOWN.IPL",
         5,
         "",
         -1,
         411,
         "",
         "fait apparaître"},
        {"a binary instance of an ID nothing defines",
         {Game::SA},
         [](WholeGame& w, const GameCase&) {
             w.archives["models/gta3.img"][6].second = test::BinaryPlacementOf({1001, 7777}, {});
         },
         "placement-unknown-id",
         "",
         0,
         "models/gta3.img",
         6,
         7777,
         "town_stream0.ipl",
         "instance n° 2"},
        {"an item definition file that is not there", all,
         [](WholeGame& w, const GameCase& g) { w.files[g.ownData] += "IDE DATA\\MAPS\\GONE.IDE\r\n"; }, "unreadable",
         "DATA/MAPS/GONE.IDE", 0, "", -1, NoId, "", "Nommé par data/"},
        {"an ID that is no number", all,
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "12a, shed, town, 1, 0\r\n");
         },
         "line-malformed", "data/maps/Town.IDE", 2, "", -1, NoId, "", "« 12a »"},
        {"a name twice in one archive", all,
         [](WholeGame& w, const GameCase& g) {
             auto& gta3 = w.archives["models/gta3.img"];
             gta3.insert(gta3.begin() + 5, {"SHED.DFF", ModelUsing({"wall"}, g.stamp)});
         },
         "game-duplicate", "", 0, "models/gta3.img", 5, NoId, "SHED.DFF", "ne sera jamais chargée"},
        {"a registered archive that is not there", all,
         [](WholeGame& w, const GameCase& g) {
             w.files[g.ownData] += g.game == Game::SA ? "IMG MODELS\\GONE.IMG\r\n" : "CDIMAGE MODELS\\GONE.IMG\r\n";
         },
         "unreadable", "", 0, "models/GONE.IMG", -1, NoId, "", "introuvable"},
        {"a damaged dictionary", all,
         [](WholeGame& w, const GameCase&) {
             w.archives["models/gta3.img"][4].second.replace(4, 4, "\xff\xff\xff\x0f");
         },
         "unreadable", "", 0, "models/gta3.img", 4, NoId, "town.txd", "ne peut être lue"},
    };
    for (const FaultCase& fault : cases)
        for (const GameCase& game : Games) {
            if (std::find(fault.games.begin(), fault.games.end(), game.game) == fault.games.end())
                continue;
            SCOPED_TRACE(std::string(fault.what) + ", " + GameName(game.game));
            WholeGame whole = CleanGame(game);
            fault.change(whole, game);
            TempDir root;
            test::WriteWholeGame(root.path(), whole, game.game == Game::SA);
            std::vector<GameFinding> findings = CheckFolder(root.path());
            ASSERT_EQ(findings.size(), 1u) << Texts(findings);
            const GameFinding& found = findings.front();
            EXPECT_EQ(found.kind, fault.kind);
            EXPECT_EQ(found.file, fault.file);
            EXPECT_EQ(found.line, fault.line);
            EXPECT_EQ(found.archive, fault.archive);
            EXPECT_EQ(found.index, fault.index);
            if (fault.id == NoId)
                EXPECT_EQ(found.id, std::nullopt);
            else
                EXPECT_EQ(found.id, fault.id ? *fault.id : game.firstIdBeyond);
            EXPECT_EQ(found.name, fault.name);
            EXPECT_THAT(found.text, HasSubstr(fault.textPart));
            // Stated: the game's room for IDs, and an archive or entry that cannot be read; what the
            // game does with a file it cannot read, and every other rule, is inferred.
            std::string kind = fault.kind;
            bool stated = kind == "id-over-limit" || (kind == "unreadable" && found.file.empty());
            EXPECT_EQ(found.inferred, !stated) << kind;
        }
}

TEST(CheckGameTest, MoreArchivesThanTheGameLoadsIsAStatedLimit)
{
    const GameCase& game = Games[2];
    WholeGame whole = CleanGame(game);
    for (int i = 0; i < 6; ++i) {
        whole.files[game.ownData] += "IMG MODELS\\MOD" + std::to_string(i) + ".IMG\r\n";
        whole.archives["models/mod" + std::to_string(i) + ".img"] = {};
    }
    TempDir root;
    test::WriteWholeGame(root.path(), whole, true);
    std::vector<GameFinding> findings = CheckFolder(root.path());
    ASSERT_EQ(findings.size(), 1u) << Texts(findings);
    EXPECT_EQ(findings[0].kind, "game-limit");
    EXPECT_FALSE(findings[0].inferred);
    EXPECT_THAT(findings[0].text, HasSubstr("9"));
}

TEST(CheckGameTest, WhatTheGameTakesAsNoFaultIsNotFound)
{
    struct Case {
        const char* what;
        std::function<void(WholeGame&, const GameCase&)> change;
    } cases[] = {
        {"an IDE file two data-file lines name",
         [](WholeGame& w, const GameCase&) { w.files["data/default.dat"] += "IDE DATA\\MAPS\\TOWN.IDE\r\n"; }},
        {"a model defined and never placed",
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs", "1002, shed, town, 1, 0\r\n");
         }},
        {"a line longer than the game reads, its fields within",
         [](WholeGame& w, const GameCase&) {
             AppendToSection(w.files["data/maps/town.ide"], "objs",
                             "1002, shed, town, 1, 0 #" + std::string(300, '-') + "\r\n");
         }},
        {"the last ID of the game's room",
         [](WholeGame& w, const GameCase& g) {
             AppendToSection(w.files["data/maps/town.ide"], "objs",
                             std::to_string(g.firstIdBeyond - 1) + ", shed, town, 1, 0\r\n");
         }},
        {"a section the check does not read",
         [](WholeGame& w, const GameCase&) { w.files["data/maps/town.ide"] += "2dfx\r\n1, 2, 3\r\nend\r\n"; }},
    };
    for (const Case& c : cases)
        for (const GameCase& game : Games) {
            SCOPED_TRACE(std::string(c.what) + ", " + GameName(game.game));
            WholeGame whole = CleanGame(game);
            c.change(whole, game);
            TempDir root;
            test::WriteWholeGame(root.path(), whole, game.game == Game::SA);
            std::vector<GameFinding> findings = CheckFolder(root.path());
            EXPECT_TRUE(findings.empty()) << Texts(findings);
        }
}

// A pipe where the file should be is told as what it is; a loop of links by its reason, a sentence
// of its own before the line that names the file.
TEST(CheckGameTest, AnUnreadableItemDefinitionFileIsAFindingAndTheRestIsChecked)
{
    const GameCase& game = Games[2];
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        std::string reason;
    } cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "Ce n'est pas un fichier ordinaire (un dossier, un tube ou un périphérique). Nommé par data/gta.dat, ligne "},
        {"a loop of links", [](const std::string& path) { std::filesystem::create_symlink(path, path); },
         "Trop de liens symboliques (une boucle de liens). Nommé par data/gta.dat, ligne "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WholeGame whole = CleanGame(game);
        whole.files.erase("data/maps/town.ide");
        TempDir root;
        test::WriteWholeGame(root.path(), whole, true);
        c.make(root / "data/maps/town.ide");
        std::vector<GameFinding> findings = CheckFolder(root.path());
        // The house and the shed have no definition now: their placements say so after the IDE's finding.
        ASSERT_THAT(Kinds(findings),
                    ::testing::ElementsAre("unreadable", "placement-unknown-id", "placement-unknown-id"))
            << Texts(findings);
        EXPECT_EQ(findings[0].file, "data/maps/Town.IDE");
        EXPECT_THAT(findings[0].text, HasSubstr("data/maps/Town.IDE ne peut être lu : " + c.reason));
        EXPECT_EQ(findings[1].file, "DATA/MAPS/TOWN.IPL");
        EXPECT_EQ(findings[2].archive, "models/gta3.img");
    }
}

TEST(CheckGameTest, ALooseFileThatIsNotThereIsAFindingAtItsLine)
{
    WholeGame whole = CleanGame(Games[1]);
    whole.files.erase("models/generic/vehicle.txd");
    TempDir root;
    test::WriteWholeGame(root.path(), whole, true);
    std::vector<GameFinding> findings = CheckFolder(root.path());
    // The car's shared texture came from that dictionary: it is missing now too.
    EXPECT_THAT(Kinds(findings), ::testing::ElementsAre("unreadable", "texture-missing")) << Texts(findings);
    EXPECT_EQ(findings[0].file, "data/default.dat");
    EXPECT_EQ(findings[0].line, 3);
    EXPECT_THAT(findings[0].text, HasSubstr("MODELS/GENERIC/VEHICLE.TXD"));
}

TEST(CheckGameTest, FindingsComeInTheOrderTheGameLoadsThenByArchiveAndEntry)
{
    const GameCase& game = Games[2];
    WholeGame whole = CleanGame(game);
    whole.files["data/maps/town.ipl"] = "inst\n1300, x, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n";
    whole.files["data/default.ide"] = "cars\n400, car1, car1, car, CAR1, CAR1\n401, car2, car1, car\nend\n";
    whole.archives["models/gta3.img"][6].second = test::BinaryPlacementOf({1200, 1001}, {});
    TempDir root;
    test::WriteWholeGame(root.path(), whole, true);
    std::vector<GameFinding> first = CheckFolder(root.path());
    std::vector<std::string> where;
    for (const GameFinding& finding : first)
        where.push_back(finding.kind + " " + (finding.file.empty() ? finding.archive : finding.file) + ":" +
                        std::to_string(finding.file.empty() ? finding.index : finding.line));
    EXPECT_THAT(where,
                ::testing::ElementsAre("model-missing DATA/DEFAULT.IDE:3", "placement-unknown-id DATA/MAPS/TOWN.IPL:2",
                                       "placement-unknown-id models/gta3.img:6"));
    EXPECT_EQ(Texts(CheckFolder(root.path())), Texts(first));
}

}  // namespace
}  // namespace dunvik
