#include "support/archive_builder.h"
#include "support/byte_directory_format.h"
#include "support/content_fixtures.h"
#include "support/temp_dir.h"

#include "game/game_view.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>

namespace dunvik {
namespace {

using namespace test;

std::vector<std::string> Kinds(const std::vector<Finding>& findings)
{
    std::vector<std::string> kinds;
    for (const Finding& finding : findings)
        kinds.push_back(finding.kind);
    return kinds;
}

std::string Model(std::uint32_t stamp) { return ClumpBytes({"root"}, {{"body"}}, stamp); }
std::string Dictionary(std::uint32_t stamp)
{
    NativeTexture texture;
    texture.levels = {"abcd"};
    return DictionaryBytes({texture}, stamp);
}

// Entry names and their bytes, in directory order.
using Entries = std::vector<std::pair<std::string, std::string>>;

ArchiveBuilder Holding(const Entries& entries)
{
    ArchiveBuilder builder;
    for (const auto& [name, bytes] : entries)
        builder.AddBytes(name, bytes);
    return builder;
}

// A clean archive of a model, its dictionary and a collision file, packed.
ArchiveBuilder Clean(std::uint32_t stamp)
{
    return Holding({{"car.dff", Model(stamp)}, {"car.txd", Dictionary(stamp)}, {"lamp.col", Collision(2, "lamp")}});
}

struct Case {
    const char* what;
    std::function<ArchiveBuilder()> build;
    Game game;
    std::vector<std::string> kinds;
    const char* firstText = "";
};

TEST(GameView, FindingsForEachRule)
{
    std::vector<Case> cases = {
        {"a clean archive", [] { return Clean(StampVC); }, Game::VC, {}},
        {"a clean archive of San Andreas", [] { return Clean(StampSA); }, Game::SA, {}},
        {"a gap left by a delete",
         [] {
             ArchiveBuilder builder = Clean(StampVC);
             builder.entries.erase(builder.entries.begin() + 1);
             return builder;
         },
         Game::VC,
         {"game-layout"},
         "L'entrée #1 'lamp.col' ne commence pas où finit l'entrée #0 'car.dff' : le jeu est connu pour lire"},
        {"data out of directory order",
         [] {
             ArchiveBuilder builder = Clean(StampVC);
             std::swap(builder.entries[0], builder.entries[1]);
             return builder;
         },
         Game::VC,
         {"game-layout", "game-layout"}},
        {"a duplicate ends the chain of GTA III and Vice City",
         [] {
             return Holding(
                 {{"car.dff", Model(StampVC)}, {"CAR.DFF", Model(StampVC)}, {"car.txd", Dictionary(StampVC)}});
         },
         Game::VC,
         {"game-duplicate"},
         "L'entrée #1 'CAR.DFF' ne sera jamais chargée : le jeu est connu pour charger la première entrée de ce nom, "
         "#0 'car.dff'."},
        {"a duplicate stays in the chain of San Andreas",
         [] {
             return Holding(
                 {{"car.dff", Model(StampSA)}, {"CAR.DFF", Model(StampSA)}, {"car.txd", Dictionary(StampSA)}});
         },
         Game::SA,
         {"game-duplicate"}},
        {"an entry the game skips ends the chain: the next read starts afresh",
         [] {
             return Holding({{"a.dff", Model(StampSA)}, {"notes.txt", "x"}, {"b.dff", Model(StampSA)}});
         },
         Game::SA,
         {"game-extension"}},
        {"after an entry the game skips, the chain goes on from the next one",
         [] {
             ArchiveBuilder builder = Holding({{"notes.txt", "x"},
                                               {"a.dff", Model(StampSA)},
                                               {"gone.txd", Dictionary(StampSA)},
                                               {"b.dff", Model(StampSA)}});
             builder.entries.erase(builder.entries.begin() + 2);
             return builder;
         },
         Game::SA,
         {"game-extension", "game-layout"}},
        {"names the game reads wrongly or skips",
         [] {
             return Holding({{"abcdefghijklmnopqrst.dff", Model(StampVC)}, {"readme", "hello"}, {"notes.txt", "x"}});
         },
         Game::VC,
         {"game-name-unterminated", "game-name-no-dot", "game-extension"}},
        {"a 23-byte name keeps its NUL",
         [] {
             return Holding({{"abcdefghijklmnopqrs.dff", Model(StampVC)}});
         },
         Game::VC,
         {}},
        {"a name without a dot in GTA III",
         [] {
             return Holding({{"readme", "hello"}});
         },
         Game::III,
         {"game-name-no-dot"},
         "L'entrée #0 'readme' a un nom sans « . » : le jeu est connu pour planter sur un tel nom."},
        {"the case of GTA III's extensions",
         [] {
             return Holding({{"car.Dff", Model(StampIII)}, {"car.TXD", Dictionary(StampIII)}, {"x.col", "c"}});
         },
         Game::III,
         {"game-extension-case", "game-extension"}},
        {"models and dictionaries of other games",
         [] {
             return Holding({{"new.dff", Model(StampSA)}, {"old.txd", Dictionary(StampIII)}, {"bad.dff", "text"}});
         },
         Game::VC,
         {"game-other-game", "game-other-game", "game-content"},
         "L'entrée #0 'new.dff' a été faite pour San Andreas (RenderWare 3.6.0.3) : le jeu est connu pour refuser ou "
         "planter sur un fichier plus récent que le sien."},
        {"an older library that several games share names no other game",
         [] {
             return Holding({{"shared.dff", Model(0x1005FFFF)}, {"shared.txd", Dictionary(0x1005FFFF)}});
         },
         Game::SA,
         {}},
        {"sizes and offsets past what the game reads",
         [] {
             ArchiveBuilder builder;
             builder.Record("big.col", 0, 70000).Record("far.col", 1 << 24, 1);
             return builder;
         },
         Game::SA,
         {"game-limit", "game-limit", "game-layout"}},
        {"San Andreas's .dat entries",
         [] {
             return Holding({{"nodes12.dat", "n"}, {"paths.dat", "p"}});
         },
         Game::SA,
         {"game-dat"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Archive archive = Archive::Open(c.build().Write(dir.path()));
        EntryDataReader reader(archive);
        std::vector<Finding> findings = GameViewFindings(archive, c.game, reader);
        EXPECT_EQ(Kinds(findings), c.kinds) << c.what;
        if (*c.firstText && !findings.empty()) {
            EXPECT_THAT(findings[0].text, ::testing::StartsWith(c.firstText)) << c.what;
        }
    }
}

TEST(GameView, DictionarySlotsAreLimited)
{
    TempDir dir;
    ArchiveBuilder builder;
    for (int i = 0; i < 851; ++i)
        builder.Record("t" + std::to_string(i) + ".txd", 0, 0);
    Archive archive = Archive::Open(builder.Write(dir.path()));
    EntryDataReader reader(archive);
    std::vector<Finding> findings = GameViewFindings(archive, Game::III, reader);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().text, "L'archive a 851 dictionnaires de textures : GTA III n'en a que 850 places.");
    std::vector<std::string> kinds = Kinds(findings);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "game-limit"), 1);
}

TEST(GameView, ModelsAreLimited)
{
    TempDir dir;
    ArchiveBuilder builder;
    for (int i = 0; i < 5501; ++i)
        builder.Record("m" + std::to_string(i) + ".dff", 0, 0);
    builder.Record("M0.DFF", 0, 0);  // one model, whatever the case of its name
    Archive archive = Archive::Open(builder.Write(dir.path()));
    EntryDataReader reader(archive);
    std::vector<Finding> findings = GameViewFindings(archive, Game::III, reader);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().text, "L'archive a 5501 modèles : GTA III n'en connaît que 5500.");

    // As many models as the game has room for is no finding.
    TempDir fullDir;
    ArchiveBuilder full;
    for (int i = 0; i < 5500; ++i)
        full.Record("m" + std::to_string(i) + ".dff", 0, 0);
    Archive fullArchive = Archive::Open(full.Write(fullDir.path()));
    EntryDataReader fullReader(fullArchive);
    for (const Finding& finding : GameViewFindings(fullArchive, Game::III, fullReader))
        EXPECT_NE(finding.kind, "game-limit") << finding.text;
}

// A name without "." has no extension, so no kind the game registers.
TEST(GameView, ANameWithoutADotIsOfNoKind)
{
    for (Game game : {Game::III, Game::VC, Game::SA}) {
        for (auto [name, stem] : {std::pair{"dff", "DFF"}, {"txdfile", "TXDFILE"}, {"COL", "COL"}}) {
            NameView view = ViewOf(ProfileOf(game), name);
            EXPECT_FALSE(view.registered) << name;
            EXPECT_EQ(view.extension, "") << name;
            EXPECT_EQ(view.stem, stem) << name;
        }
    }
}

enum class Form { TwoFile, Ver2, Bytes };

// The builder's entries in a one-file form of names and sizes in bytes.
Archive OpenAsByteForm(const ArchiveBuilder& builder, const std::string& img)
{
    std::vector<test::ByteRecord> records;
    std::int64_t start = test::ByteDirectoryFormat::DataStart(builder.entries.size());
    for (const TDirEntry& record : builder.entries)
        records.push_back(test::MakeByteRecord(start + std::int64_t{record.Offset} * SectorSize, EntryLength(record),
                                               EntryName(record)));
    test::WriteAll(img, test::ByteDirectoryFormat::Bytes(records, builder.img));
    return Archive::Open(std::make_unique<test::ByteDirectoryFormat>(img));
}

TEST(GameView, DefaultGame)
{
    const Entries mostlyVc = {{"a.dff", Model(StampVC)}, {"a.txd", Dictionary(StampVC)}, {"b.dff", Model(StampSA)}};
    struct Case {
        const char* what;
        Entries entries;
        Form form;
        Game game;
    };
    std::vector<Case> cases = {
        {"most entries made for Vice City", mostlyVc, Form::TwoFile, Game::VC},
        {"a one-file archive, whatever its entries", mostlyVc, Form::Ver2, Game::SA},
        // One file too, but of a form that serves no game in particular: its entries decide.
        {"a one-file archive of a form of no game", mostlyVc, Form::Bytes, Game::VC},
        {"two games tie",
         {{"a.dff", Model(StampVC)}, {"b.dff", Model(StampIII)}, {"c.txt", "x"}},
         Form::TwoFile,
         Game::Unknown},
        {"two games lead together, a third follows",
         {{"a.dff", Model(StampVC)},
          {"b.dff", Model(StampVC)},
          {"c.dff", Model(StampIII)},
          {"d.dff", Model(StampIII)},
          {"e.dff", Model(StampSA)}},
         Form::TwoFile,
         Game::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveBuilder builder = Holding(c.entries);
        TempDir dir;
        Archive archive = c.form == Form::Bytes ? OpenAsByteForm(builder, dir / "bytes.img")
                                                : Archive::Open(c.form == Form::Ver2 ? builder.WriteVer2(dir.path())
                                                                                     : builder.Write(dir.path()));
        EntryDataReader reader(archive);
        EXPECT_EQ(DefaultGame(archive, reader), c.game);
    }
}

TEST(GameView, ParseGame)
{
    EXPECT_EQ(ParseGame("sa"), Game::SA);
    EXPECT_EQ(ParseGame("III"), Game::III);
    EXPECT_EQ(ParseGame("IV"), std::nullopt);
}

}  // namespace
}  // namespace dunvik
