#include "archive/archive.h"
#include "archive/recovery.h"
#include "support/editor_fixture.h"
#include "support/process.h"

#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAreArray;
using test::ArchiveBuilder;

using CheckTest = test::EditorTest;

TEST_F(CheckTest, EachDamageGivesItsOwnLine)
{
    struct Case {
        std::string title;
        std::function<void(ArchiveBuilder&)> build;
        std::vector<std::string> lines;
        std::string dirTail = "";  // bytes after the last whole record
        std::string imgTail = "";  // bytes after the last whole sector
    } cases[] = {
        {"a sound archive", [](ArchiveBuilder& b) { b.Add("a.txd", 2).Add("b.dff", 1); }, {}},
        {"an entry past the end of the data file",
         [](ArchiveBuilder& b) { b.Add("a", 2).Record("b", 1, 3); },
         {"L'entrée #1 'b' dépasse la fin du fichier IMG (secteurs 1 à 4, le fichier en compte 2).",
          "L'entrée #1 'b' chevauche l'entrée #0."}},
        {"negative values",
         [](ArchiveBuilder& b) { b.Add("a", 1).Record("n", -5, 1).Record("m", 0, -1); },
         {"L'entrée #1 'n' a un offset ou une taille négatifs (-5, 1).",
          "L'entrée #2 'm' a un offset ou une taille négatifs (0, -1)."}},
        {"an entry beyond 2 GiB",
         [](ArchiveBuilder& b) { b.Add("a", 1).Record("far", 1048575, 2); },
         {"L'entrée #1 'far' dépasse les 2 Gio qu'un fichier IMG peut compter (secteurs 1048575 à 1048577)."}},
        {"overlapping entries",
         [](ArchiveBuilder& b) { b.Add("a", 4).Record("b", 1, 1).Record("c", 3, 1).Record("d", 4, 0); },
         {"L'entrée #1 'b' chevauche l'entrée #0.", "L'entrée #2 'c' chevauche l'entrée #0."}},
        {"an entry inside a larger one, then unnamed space",
         [](ArchiveBuilder& b) {
             b.Add("outer", 4).Record("inner", 1, 2);
             b.img += std::string(2 * SectorSize, '\0');
         },
         {"L'entrée #1 'inner' chevauche l'entrée #0.",
          "Le fichier IMG contient 4 Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait."}},
        {"names that cannot be extracted",
         [](ArchiveBuilder& b) { b.Add("", 1).Add("a/b", 1).Add(".", 1).Add("..", 1).Add("x\x1b", 1).Add("ok", 1); },
         {"L'entrée #0 '' a un nom qui ne peut pas être extrait.",
          "L'entrée #1 'a/b' a un nom qui ne peut pas être extrait.",
          "L'entrée #2 '.' a un nom qui ne peut pas être extrait.",
          "L'entrée #3 '..' a un nom qui ne peut pas être extrait.",
          "L'entrée #4 'x\\x1B' a un nom qui ne peut pas être extrait."}},
        {"duplicate names, ASCII case ignored",
         [](ArchiveBuilder& b) {
             b.Add("Ped.TXD", 1).Add("ped.txd", 1).Add("\xC9", 1).Add("\xE9", 1).Add("PED.txd", 1);
         },
         {"L'entrée #1 'ped.txd' porte le même nom que l'entrée #0.",
          "L'entrée #4 'PED.txd' porte le même nom que l'entrée #0."}},
        {"a trailing partial record",
         [](ArchiveBuilder& b) { b.Add("a", 1); },
         {"Le fichier DIR se termine par un enregistrement incomplet de 5 octets."},
         "12345"},
        {"unnamed space",
         [](ArchiveBuilder& b) {
             b.Add("a", 1).Add("gone", 3).Add("c", 1);
             b.entries.erase(b.entries.begin() + 1);
         },
         {"Le fichier IMG contient 6 Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait."}},
        {"a data file ending part-way through a sector",
         [](ArchiveBuilder& b) { b.Add("a", 1); },
         {"Le fichier IMG ne finit pas sur un secteur entier (100 octets en trop).",
          "Le fichier IMG contient 2 Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait."},
         "",
         std::string(100, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ArchiveBuilder builder;
        c.build(builder);
        builder.img += c.imgTail;
        std::string img = builder.Write(dir.path());
        test::WriteAll(dir / "test.dir", test::DirBytes(builder.entries) + c.dirTail);
        std::vector<std::string> lines;
        for (const Finding& finding : Archive::Open(img).Check())
            lines.push_back(finding.text);
        EXPECT_THAT(lines, ElementsAreArray(c.lines));
        EXPECT_EQ(test::ReadAll(img), builder.img);
    }
}

TEST_F(CheckTest, LeftoversOfAnInterruptedCommandAreReportedNotRepaired)
{
    ArchiveBuilder builder;
    builder.Add("a", 1);
    std::string img = builder.Write(dir.path());
    WorkFiles work(img);
    test::WriteAll(work.newImg, "half a rebuild");
    auto result = test::RunProcess({DUNVIK_CLI, "check", img});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Reste d'une commande interrompue : " + work.newImg +
                              " (la prochaine ouverture de l'archive la terminera ou l'annulera).\n");
    EXPECT_EQ(test::ReadAll(work.newImg), "half a rebuild");
    EXPECT_EQ(test::ReadAll(img), builder.img);
}

TEST_F(CheckTest, ACompanionCheckExitsOneOnProblemsAndChangesNothing)
{
    ArchiveBuilder builder;
    builder.Add("a", 1).Add("a", 1);
    std::string img = builder.Write(dir.path());
    std::string dirBytes = test::ReadAll(dir / "test.dir");
    auto text = test::RunProcess({DUNVIK_CLI, "check", img});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.out, "L'entrée #1 'a' porte le même nom que l'entrée #0.\n");
    auto json = test::RunProcess({DUNVIK_CLI, "check", img, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out, "[\n{\"kind\":\"duplicate\",\"text\":\"L'entrée #1 'a' porte le même nom que l'entrée #0.\","
                        "\"index\":1,\"name\":\"a\",\"rebuildMends\":false}\n]\n");
    EXPECT_EQ(test::ReadAll(img), builder.img);
    EXPECT_EQ(test::ReadAll(dir / "test.dir"), dirBytes);
    ArchiveBuilder sound;
    sound.Add("a", 1);
    auto clean = test::RunProcess({DUNVIK_CLI, "check", sound.Write(dir.path(), "sound")});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "Aucun problème trouvé.\n");
}

}  // namespace
}  // namespace dunvik
