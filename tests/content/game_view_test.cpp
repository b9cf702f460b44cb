/*
 * Small archives are written to a temporary folder, opened again and judged as a given game would
 * read them. One table covers the rules: each case builds an archive, names a game and lists the
 * kinds of findings expected, in order. Models and dictionaries carry a game's stamp, which drives
 * both the findings about other games and the guess of the default game, tested at the end.
 */
#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/temp_dir.h"

#include "content/game_view.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using namespace test;

// Order and repeats are kept, so a comparison also fails when a finding comes twice or out of
// turn.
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

// A clean archive of a model, its dictionary and a collision file, packed.
ArchiveBuilder Clean(std::uint32_t stamp)
{
    ArchiveBuilder builder;
    // Each entry's data start where the one before ends, so a case can break the layout by
    // changing only the directory.
    builder.AddBytes("car.dff", Model(stamp))
        .AddBytes("car.txd", Dictionary(stamp))
        .AddBytes("lamp.col", Collision(2, "lamp"));
    return builder;
}

// The archive is built by a function, so that it is made only when the loop reaches the case.
struct Case {
    const char* what;
    std::function<ArchiveBuilder()> build;
    Game game;
    std::vector<std::string> kinds;
    // Start of the first finding's text; left empty, no text is checked.
    const char* firstText = "";
};

TEST(GameView, FindingsForEachRule)
{
    std::vector<Case> cases = {
        {"a clean archive", [] { return Clean(StampVC); }, Game::VC, {}},
        {"a clean archive of San Andreas", [] { return Clean(StampSA); }, Game::SA, {}},
        {"a gap left by a delete",
         [] {
             // Erasing the record of 'car.txd' leaves its bytes in the data, so 'lamp.col', now
             // entry 1, starts past the end of 'car.dff'.
             ArchiveBuilder builder = Clean(StampVC);
             builder.entries.erase(builder.entries.begin() + 1);
             return builder;
         },
         Game::VC,
         {"game-layout"},
         "L'entrée #1 'lamp.col' ne commence pas où finit l'entrée #0 'car.dff' : le jeu est connu pour lire"},
        {"data out of directory order",
         [] {
             // The swap makes two breaks: 'car.dff' starts at the front of the data instead of
             // after 'car.txd', and 'lamp.col' follows the end of 'car.txd', not that of
             // 'car.dff'.
             ArchiveBuilder builder = Clean(StampVC);
             std::swap(builder.entries[0], builder.entries[1]);
             return builder;
         },
         Game::VC,
         {"game-layout", "game-layout"}},
        {"a duplicate breaks the chain of GTA III and Vice City",
         [] {
             // Names match whatever their case, so the second entry is never loaded and drops out
             // of the chain. 'car.txd' then starts one model's length past the end of 'car.dff',
             // hence the layout finding.
             ArchiveBuilder builder;
             builder.AddBytes("car.dff", Model(StampVC))
                 .AddBytes("CAR.DFF", Model(StampVC))
                 .AddBytes("car.txd", Dictionary(StampVC));
             return builder;
         },
         Game::VC,
         {"game-duplicate", "game-layout"},
         "L'entrée #1 'CAR.DFF' ne sera jamais chargée : le jeu est connu pour charger la première entrée de ce nom, "
         "#0 'car.dff'."},
        {"a duplicate stays in the chain of San Andreas",
         [] {
             // The same names as in the case before, but here the duplicate still counts when
             // positions are compared.
             ArchiveBuilder builder;
             builder.AddBytes("car.dff", Model(StampSA))
                 .AddBytes("CAR.DFF", Model(StampSA))
                 .AddBytes("car.txd", Dictionary(StampSA));
             return builder;
         },
         Game::SA,
         {"game-duplicate"}},
        {"names the game reads wrongly or skips",
         [] {
             // The first name has 20 letters and a 4-character extension: 24 in all, which fills
             // the name field and leaves no room for a final zero.
             ArchiveBuilder builder;
             builder.AddBytes("abcdefghijklmnopqrst.dff", Model(StampVC))
                 .AddBytes("readme", "hello")
                 .AddBytes("notes.txt", "x");
             return builder;
         },
         Game::VC,
         {"game-name-unterminated", "game-name-no-dot", "game-extension"}},
        {"a name without a dot in GTA III",
         [] {
             ArchiveBuilder builder;
             builder.AddBytes("readme", "hello");
             return builder;
         },
         Game::III,
         {"game-name-no-dot"},
         "L'entrée #0 'readme' a un nom sans « . » : le jeu est connu pour planter sur un tel nom."},
        {"the case of GTA III's extensions",
         [] {
             ArchiveBuilder builder;
             builder.AddBytes("car.Dff", Model(StampIII))
                 .AddBytes("car.TXD", Dictionary(StampIII))
                 .AddBytes("x.col", "c");
             return builder;
         },
         Game::III,
         {"game-extension-case", "game-extension"}},
        {"models and dictionaries of other games",
         [] {
             ArchiveBuilder builder;
             builder.AddBytes("new.dff", Model(StampSA))
                 .AddBytes("old.txd", Dictionary(StampIII))
                 .AddBytes("bad.dff", "text");
             return builder;
         },
         Game::VC,
         {"game-other-game", "game-other-game", "game-content"},
         "L'entrée #0 'new.dff' a été faite pour San Andreas (RenderWare 3.6.0.3) : le jeu est connu pour refuser ou "
         "planter sur un fichier plus récent que le sien."},
        {"sizes and offsets past what the game reads",
         [] {
             // 70000 is more than 16 bits hold (65535), and 1 << 24 is the first offset that 24
             // bits cannot. The layout finding comes from 'far.col', which does not start at
             // sector 70000, where 'big.col' ends.
             ArchiveBuilder builder;
             builder.Record("big.col", 0, 70000).Record("far.col", 1 << 24, 1);
             return builder;
         },
         Game::SA,
         {"game-limit", "game-limit", "game-layout"}},
        {"San Andreas's .dat entries",
         [] {
             ArchiveBuilder builder;
             builder.AddBytes("nodes12.dat", "n").AddBytes("paths.dat", "p");
             return builder;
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
        // A failed EXPECT_EQ does not stop the loop, so findings may be empty here and findings[0]
        // must not be read without this check.
        if (*c.firstText && !findings.empty())
            EXPECT_THAT(findings[0].text, ::testing::StartsWith(c.firstText)) << c.what;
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
    // The limit is reported once for the archive, not once for each dictionary.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "game-limit"), 1);
}

TEST(GameView, DefaultGame)
{
    TempDir dir;
    ArchiveBuilder mostlyVc;
    mostlyVc.AddBytes("a.dff", Model(StampVC)).AddBytes("a.txd", Dictionary(StampVC)).AddBytes("b.dff", Model(StampSA));
    Archive vc = Archive::Open(mostlyVc.Write(dir.path(), "vc"));
    EntryDataReader vcReader(vc);
    EXPECT_EQ(DefaultGame(vc, vcReader), Game::VC);

    // The same entries in the VER2 form give San Andreas, although two of the three stamps are
    // Vice City's: the form outweighs the count.
    Archive oneFile = Archive::Open(mostlyVc.WriteVer2(dir.path(), "sa"));
    EntryDataReader oneFileReader(oneFile);
    EXPECT_EQ(DefaultGame(oneFile, oneFileReader), Game::SA);

    ArchiveBuilder even;
    even.AddBytes("a.dff", Model(StampVC)).AddBytes("b.dff", Model(StampIII)).AddBytes("c.txt", "x");
    Archive tie = Archive::Open(even.Write(dir.path(), "tie"));
    EntryDataReader tieReader(tie);
    EXPECT_EQ(DefaultGame(tie, tieReader), Game::Unknown);

    ArchiveBuilder tiedAhead;  // two games lead together, a third follows
    tiedAhead.AddBytes("a.dff", Model(StampVC))
        .AddBytes("b.dff", Model(StampVC))
        .AddBytes("c.dff", Model(StampIII))
        .AddBytes("d.dff", Model(StampIII))
        .AddBytes("e.dff", Model(StampSA));
    Archive tiedAheadArchive = Archive::Open(tiedAhead.Write(dir.path(), "tied"));
    EntryDataReader tiedAheadReader(tiedAheadArchive);
    EXPECT_EQ(DefaultGame(tiedAheadArchive, tiedAheadReader), Game::Unknown);

    EXPECT_EQ(ParseGame("sa"), Game::SA);
    EXPECT_EQ(ParseGame("III"), Game::III);
    // Text that names no known game gives nullopt, not Game::Unknown.
    EXPECT_EQ(ParseGame("IV"), std::nullopt);
}

}  // namespace
}  // namespace dunvik
