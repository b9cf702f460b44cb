#include "build_config.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include "cli/cli.h"
#include "cli/entry_output.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::ArchiveBuilder;
using test::ReadAll;

// Each test gets its own folder holding test.img and test.dir. The builder keeps the records and
// data it wrote, so a test can compare the files with their first state.
class CliTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ArchiveBuilder builder;
    std::string img;

    void SetUp() override
    {
        // Offsets and sizes count sectors of 2048 bytes. ped.txd starts at 1234 * 2048 = 0x269000,
        // far past the three sectors of data set below, and listing must still accept it. b and A
        // share sector 0; \xE9 is 'é' in Windows-1252.
        builder.Record("ped.txd", 1234, 16).Record("b", 0, 1).Record("A", 0, 1).Record("caf\xE9.dff", 2, 1);
        // The records above carry no bytes, so the data are set here. The entry with the accent
        // has the last sector, bytes 4096 to 6143.
        builder.img = test::Pattern(3 * 2048, 4);
        img = builder.Write(dir.path());
    }

    // The arguments are those after the program's name, which is put in front here. fileSizeLimit
    // is in bytes: a write that would take a file past it fails in the child.
    test::ProcessResult Cli(std::vector<std::string> args, long fileSizeLimit = -1)
    {
        args.insert(args.begin(), DUNVIK_CLI);
        test::ProcessOptions options;
        options.fileSizeLimit = fileSizeLimit;
        return test::RunProcess(args, options);
    }
};

// A directory file whose data file is missing: every command says so, changing nothing.
TEST_F(CliTest, EveryCommandNamesAMissingDataFile)
{
    std::filesystem::remove(img);
    test::WriteAll(dir / "new.bin", "new");
    std::filesystem::create_directory(dir / "out");
    std::string directory = ReadAll(dir / "test.dir");
    std::vector<std::vector<std::string>> commands = {
        {"list", img},
        {"find", img, "b"},
        {"check", img},
        {"extract", img, dir / "out"},
        {"show", img, "b"},
        {"add", img, dir / "new.bin"},
        {"replace", img, "b", dir / "new.bin"},
        {"rename", img, "b", "c"},
        {"delete", img, "b"},
        {"rebuild", img},
        {"import", img, dir / "new.bin"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        auto result = Cli(command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "Le fichier IMG de l'archive est introuvable : seul son fichier DIR est là.\n\n[" + img + "]\n");
        EXPECT_EQ(ReadAll(dir / "test.dir"), directory);
        EXPECT_FALSE(std::filesystem::exists(img));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

// An empty entry names no data, wherever its offset points: it extracts as an empty file.
TEST_F(CliTest, AnEmptyEntryExtractsWhateverItsOffset)
{
    ArchiveBuilder far;
    far.Record("far.dat", 0x7FFFFFFF, 0);
    std::string farImg = far.Write(dir.path(), "far");
    std::filesystem::create_directory(dir / "out");
    auto extract = Cli({"extract", farImg, dir / "out"});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(ReadAll(dir / "out/far.dat"), "");
}

TEST_F(CliTest, ListFormats)
{
    auto raw = Cli({"list", img, "--raw"});
    EXPECT_EQ(raw.exitCode, 0);
    // A raw line is index%name?offset/size, the offset in bytes as hexadecimal and the size in ko:
    // 16 sectors give 32. The stored byte \xE9 comes out as 'é' in UTF-8.
    EXPECT_EQ(raw.out, "0%ped.txd?00269000/32 ko\n1%b?00000000/2 ko\n2%A?00000000/2 ko\n3%café.dff?00001000/2 ko\n");

    auto byName = Cli({"list", img, "--by-name", "--raw"});
    // Sorting reorders the lines but keeps the archive's indexes, so a number shown here still
    // works as a #N selector.
    EXPECT_EQ(byName.out, "2%A?00000000/2 ko\n1%b?00000000/2 ko\n3%café.dff?00001000/2 ko\n0%ped.txd?00269000/32 ko\n");

    auto table = Cli({"list", img});
    // The name column is the longest name plus two spaces, counted in characters: 'café.dff' is 8
    // wide although it takes 9 bytes in UTF-8.
    EXPECT_EQ(table.out, "Index  Nom       Offset    Taille\n"
                         "0      ped.txd   00269000  32 ko\n"
                         "1      b         00000000  2 ko\n"
                         "2      A         00000000  2 ko\n"
                         "3      café.dff  00001000  2 ko\n");

    auto json = Cli({"list", img, "--json"});
    // JSON gives offset and size in sectors, as the record holds them: 1234 and 16, where the raw
    // line says 00269000 and 32.
    EXPECT_THAT(json.out, HasSubstr("{\"index\":0,\"name\":\"ped.txd\",\"offset\":1234,\"size\":16}"));
    EXPECT_THAT(json.out, HasSubstr("\"name\":\"café.dff\""));
    EXPECT_EQ(json.out.front(), '[');
}

TEST_F(CliTest, FindUsesTheSearchRule)
{
    auto found = Cli({"find", img, "TXD", "--raw"});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, "0%ped.txd?00269000/32 ko\n");
    // TXD found ped.txd, but case is not ignored for accented letters: CAFÉ does not find
    // café.dff. An empty text matches nothing rather than the whole archive, and finding nothing
    // ends with status 1.
    for (const char* text : {"CAFÉ", "", "zzz"}) {
        auto none = Cli({"find", img, text});
        EXPECT_EQ(none.exitCode, 1) << text;
        EXPECT_EQ(none.err, "Recherche non trouvée.\n") << text;
        EXPECT_EQ(none.out, "");
    }
}

TEST_F(CliTest, UsageAndOpenErrors)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{}, 2, "Aucune commande donnée.\nUtilisation :"},
        {{"list"}, 2, "Il manque des arguments à la commande list.\nUtilisation :"},
        {{"rebuild", img, "x"}, 2, "Trop d'arguments pour la commande rebuild.\nUtilisation :"},
        {{"list", img, "--raw", "--json"}, 2, "Un seul format de sortie à la fois : --raw ou --json.\nUtilisation :"},
        {{"list", img, "--bogus"}, 2, "Option inconnue pour list : --bogus\nUtilisation :"},
        // Only --game takes a value after "=".
        {{"list", img, "--json=no"}, 2, "Option inconnue pour list : --json=no\nUtilisation :"},
        {{"check", img, "--json=yes"}, 2, "Option inconnue pour check : --json=yes\nUtilisation :"},
        {{"list", img, "--game=SA"}, 2, "Option inconnue pour list : --game=SA\nUtilisation :"},
        {{"delete", img, "--json"}, 2, "Option inconnue pour delete : --json\nUtilisation :"},
        {{"frobnicate", img}, 2, "Commande inconnue : frobnicate\nUtilisation :"},
        {{"delete", img, "#4"}, 1, "Aucune entrée ne correspond à '#4'.\n"},  // four entries: #0 to #3
        {{"delete", img, "#01"}, 1, "Aucune entrée ne correspond à '#01'.\n"},
        {{"delete", img, "#-0"}, 1, "Aucune entrée ne correspond à '#-0'.\n"},
        {{"delete", img, "#99999999999999999999999"}, 1, "Aucune entrée ne correspond"},
        {{"delete", img, "b", "ā"}, 1, "Le nom 'ā' ne peut pas s'écrire en Windows-1252.\n"},
        {{"find", img, "ā"}, 1, "Le nom 'ā' ne peut pas s'écrire en Windows-1252.\n"},
        {{"rename", img, "b", "a\xC0\xAF"}, 1, "Le nom 'a\\xC0\\xAF' n'est pas un texte UTF-8 valide.\n"},
        {{"list", dir / "none.img"}, 1, "Impossibler de trouver le fichier DIR!\n\n[" + dir / "none.dir" + "]\n"},
        {{"rename", img, "b", "日本"}, 1, "Windows-1252"},
        {{"rename", img, "b", std::string(25, 'x')}, 1, "Les noms ont une longueur maximum de 24\n"},
        // The new name is checked before the archive is opened; a long selector is only a name that matches nothing.
        {{"rename", dir / "none.img", "b", std::string(25, 'x')}, 1, "Les noms ont une longueur maximum de 24\n"},
        {{"extract", dir / "none.img", dir.path(), "ā"}, 1, "Le nom 'ā' ne peut pas s'écrire en Windows-1252.\n"},
        {{"add", dir / "none.img", dir / "日本.bin"}, 1, "Le nom '日本.bin' ne peut pas s'écrire en Windows-1252.\n"},
        {{"rename", img, std::string(25, 'y'), "z"},
         1,
         "Aucune entrée ne correspond à '" + std::string(25, 'y') + "'.\n"},
        {{"rename", img, "zzz", "y"}, 1, "Aucune entrée"},
        {{"delete", img, "#9"}, 1, "Aucune entrée"},
        {{"extract", img, dir / "nowhere"}, 1, "Dossier introuvable"},
        {{"add", img, dir / "missing.bin"}, 1, "Fichier introuvable"},
        {{"list", img, "--ver2"}, 2, "Option inconnue pour list : --ver2\nUtilisation :"},
        {{"create"}, 2, "Il manque des arguments à la commande create.\nUtilisation :"},
        {{"create", img, "--ver2"}, 1, "Le fichier existe déjà : " + img + "\n"},
        {{"create", dir / "TEST.img"}, 1, "Le fichier existe déjà : " + dir / "test.dir" + "\n"},
    };
    test::WriteAll(dir / "日本.bin", "x");
    for (const Case& c : cases) {
        auto result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
        EXPECT_THAT(result.err, HasSubstr(c.err)) << ::testing::PrintToString(c.args);
        if (c.exitCode == 2) {
            EXPECT_THAT(result.err, ::testing::StartsWith(c.err)) << "the first line says what was wrong";
        }
    }
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
    EXPECT_FALSE(std::filesystem::exists(dir / "TEST.img"));
    EXPECT_THAT(Cli({"--help"}).out, HasSubstr("dunvik-cli create  ARCHIVE.img [--form=two-file|ver2]\n"));
    EXPECT_EQ(Cli({"--version"}).out, "dunvik-cli " DUNVIK_VERSION "\n");
}

TEST_F(CliTest, CommandHelpGivesThatCommandsSynopsisAndOptions)
{
    auto list = Cli({"list", img, "--help"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_THAT(list.out,
                ::testing::StartsWith(
                    "Utilisation :\n  dunvik-cli list    ARCHIVE.img [--by-name] [--types] [--raw | --json]\n"));
    EXPECT_THAT(list.out, HasSubstr("\n  --by-name  "));
    // Each option's text starts two spaces after the longest option.
    EXPECT_THAT(list.out, HasSubstr("\n  --by-name  dans l'ordre des noms"));
    EXPECT_THAT(list.out, HasSubstr("\n  --raw      chaque entrée"));
    EXPECT_THAT(list.out, ::testing::Not(HasSubstr("dunvik-cli find")));
    auto remove = Cli({"delete", "--help"});
    EXPECT_EQ(remove.exitCode, 0);
    EXPECT_THAT(remove.out, HasSubstr("dunvik-cli delete  ARCHIVE.img SELECTEUR...\n"));
    EXPECT_THAT(remove.out, HasSubstr("SELECTEUR : #N"));
    EXPECT_THAT(remove.out, ::testing::Not(HasSubstr("Options :")));
    // After "--", --help is a word: here the name of an entry that does not exist.
    auto word = Cli({"delete", img, "--", "--help"});
    EXPECT_EQ(word.exitCode, 1);
    EXPECT_EQ(word.err, "Aucune entrée ne correspond à '--help'.\n");
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
}

TEST_F(CliTest, SelectorsTakeOnlyExactDigitsAsIndexesAndDoubleDashEndsOptions)
{
    ArchiveBuilder odd;
    // Names that look like selectors or options. '#abc' and '#01' are not exact indexes, so they
    // select by name without further marking, while '--raw' must follow '--' to be read as a word.
    odd.Add("#abc", 1).Add("--raw", 1).Add("#01", 1).Add("x", 1);
    std::string oddImg = odd.Write(dir.path(), "odd");
    EXPECT_EQ(Cli({"rename", oddImg, "--", "--raw", "y"}).out, "Fichier renommé.\n");
    EXPECT_EQ(Cli({"delete", oddImg, "#abc", "#01"}).out, "Fichier(s) supprimé.\n");
    // Deleting moves no data: y stays in sector 1 (0x800) and x in sector 3 (0x1800), though their
    // indexes are now 0 and 1.
    EXPECT_EQ(Cli({"list", oddImg, "--raw"}).out, "0%y?00000800/2 ko\n1%x?00001800/2 ko\n");
    auto found = Cli({"find", oddImg, "--raw", "--", "-"});
    EXPECT_EQ(found.exitCode, 1);  // "--raw" is gone: nothing holds "-" any more
}

TEST_F(CliTest, TheTableTakesItsColumnsFromTheEntriesAndEscapesControlBytes)
{
    ArchiveBuilder odd;
    odd.Record("what?.txd", 1, 2).Record("a/b", 2, 1).Record("100%.txt", 3, 1).Record("\x1b[2Jx\x7f", 4, 1);
    std::string oddImg = odd.Write(dir.path(), "odd");
    EXPECT_EQ(Cli({"list", oddImg}).out, "Index  Nom           Offset    Taille\n"
                                         "0      what?.txd     00000800  4 ko\n"
                                         "1      a/b           00001000  2 ko\n"
                                         "2      100%.txt      00001800  2 ko\n"
                                         "3      \\x1B[2Jx\\x7F  00002000  2 ko\n");
    // --raw into a pipe or file stays exact; on a terminal the control bytes are escaped.
    EXPECT_EQ(Cli({"find", oddImg, "J", "--raw"}).out, "3%\x1b[2Jx\x7f?00002000/2 ko\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"find", oddImg, "J", "--raw"}, out, err, false, true), 0);
    EXPECT_EQ(out.str(), "3%\\x1B[2Jx\\x7F?00002000/2 ko\n");
    EXPECT_THAT(Cli({"find", oddImg, "J", "--json"}).out, HasSubstr("\"name\":\"\\u001b[2Jx\\u007f\""));

    // Names reach error messages too: never as raw control characters, C1 controls included.
    ArchiveBuilder hostile;
    hostile.Record("\x1b]0;t\x07\x9D\x7F", 0, 0).Record("a\\b\"c", 0, 0).Record("u\x81\x8D\x8F\x90\x9D", 0, 0);
    std::string hostileImg = hostile.Write(dir.path(), "hostile");
    test::WriteAll(dir / "one.bin", "1");
    auto refused = Cli({"replace", hostileImg, "#0", dir / "one.bin"});
    EXPECT_EQ(refused.err, "Le fichier est trop gros pour remplacer '\\x1B]0;t\\x07\\u009D\\x7F'\n");
    EXPECT_THAT(Cli({"list", hostileImg}).out, HasSubstr("\\x1B]0;t\\x07\\x9D\\x7F  "));
    // Each of the five bytes Windows-1252 leaves undefined is a C1 control once read as Latin-1.
    const std::string undefinedEscaped = "u\\x81\\x8D\\x8F\\x90\\x9D";
    EXPECT_THAT(Cli({"list", hostileImg}).out, HasSubstr("\n2      " + undefinedEscaped + "  "));
    std::ostringstream terminalOut, terminalErr;
    EXPECT_EQ(RunCli({"find", hostileImg, "u", "--raw"}, terminalOut, terminalErr, false, true), 0);
    EXPECT_EQ(terminalOut.str(), "2%" + undefinedEscaped + "?00000000/0 ko\n");
    std::string json = Cli({"list", hostileImg, "--json"}).out;
    EXPECT_THAT(json, HasSubstr("\"name\":\"\\u001b]0;t\\u0007\\u009d\\u007f\""));
    EXPECT_THAT(json, HasSubstr("\"name\":\"a\\\\b\\\"c\""));  // JSON's own escapes
}

// A JSON string escapes the C1 controls of its text, and never reads past the text's end: a last
// byte 0xC2 is no control.
TEST(JsonStringTest, EscapesC1ControlsWithinItsText)
{
    EXPECT_EQ(JsonString("a\xC2\x9D\xC2\xA0\"\x01"), "\"a\\u009d\xC2\xA0\\\"\\u0001\"");
    const std::string held = "a\xC2\x85";
    EXPECT_EQ(JsonString(std::string_view(held).substr(0, 2)), "\"a\xC2\"");
}

// Entries are extracted in directory order whatever the order of the selectors: of two entries of
// one name, the file holds the later one's bytes, as when the name selects both.
TEST_F(CliTest, EntriesAreExtractedInDirectoryOrder)
{
    ArchiveBuilder twins;
    twins.AddBytes("x", "first").AddBytes("x", "second");
    std::string twinsImg = twins.Write(dir.path(), "twins");
    std::string out = dir / "out";
    std::filesystem::create_directory(out);
    for (std::vector<std::string> selectors : {std::vector<std::string>{"#1", "#0"}, {"x"}, {"#0", "#1"}}) {
        std::vector<std::string> args{"extract", twinsImg, out};
        args.insert(args.end(), selectors.begin(), selectors.end());
        EXPECT_EQ(Cli(args).exitCode, 0);
        EXPECT_EQ(ReadAll(out + "/x").substr(0, 6), "second") << selectors[0];
    }
}

TEST_F(CliTest, AReaderThatGoesAwayEndsTheListingQuietly)
{
    ArchiveBuilder many;
    // A table line here is about 33 bytes, so 5000 of them make some 165000, against the 65536 a
    // Linux pipe holds by default.
    for (int i = 0; i < 5000; ++i)
        many.Record("entry" + std::to_string(i), i, 1);
    std::string manyImg = many.Write(dir.path(), "many");
    // More than a pipe holds, so the companion is still writing when `head` has gone.
    auto result =
        test::RunProcess({"/bin/bash", "-c", "set -o pipefail; \"$0\" list \"$1\" | head -n 1 >/dev/null; echo $?",
                          DUNVIK_CLI, manyImg});
    // 141 is 128 + 13, the shell's status for a process ended by signal 13. Without pipefail the
    // pipeline would report the 0 of head instead.
    EXPECT_EQ(result.out, "141\n");  // ended by SIGPIPE, as any filter
    EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, FinalTextsOnAnEmptyArchive)
{
    // With no entries there is nothing to do, yet the commands end with their usual texts.
    std::string emptyImg = ArchiveBuilder().Write(dir.path(), "empty");
    std::string out = dir / "out";
    std::filesystem::create_directory(out);
    EXPECT_EQ(Cli({"extract", emptyImg, out}).out, "Fichier(s) extrait.\n");
    // The name column shrinks to its heading, while the offset column keeps the width of its eight
    // digits.
    EXPECT_EQ(Cli({"list", emptyImg}).out, "Index  Nom  Offset    Taille\n");
    EXPECT_EQ(Cli({"list", emptyImg, "--json"}).out, "[\n]\n");
    EXPECT_EQ(Cli({"rebuild", emptyImg}).out, "Archive reconstruite.\n");
    EXPECT_EQ(Cli({"check", emptyImg}).out, "Aucun problème trouvé.\n");
}

TEST_F(CliTest, MemoryExhaustionIsToldInFrench)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    test::WriteAll(dir / "big.img", "");
    test::WriteAll(dir / "big.dir", "");
    // Growing the file with truncate writes no data. 2^26 bytes at 32 a record make 2^21 records.
    ASSERT_EQ(::truncate((dir / "big.dir").c_str(), off_t{1} << 26), 0);  // 2^21 empty records
    for (const char* command : {"list", "check"}) {
        test::ProcessOptions options;
        // In bytes, 96 MiB: once the 64 MiB of records are in memory, at most 32 MiB remain, too
        // little for a second copy.
        options.memoryLimit = 96L << 20;
        auto result = test::RunProcess({DUNVIK_CLI, command, dir / "big.img"}, options);
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(result.err, "Mémoire insuffisante.\n") << command;
    }
}

TEST_F(CliTest, CommandsChangeTheArchiveAndEndWithTheirStatus)
{
    std::string out = dir / "out";
    std::filesystem::create_directory(out);
    // 'B' selects the entry b whatever the case, and the file extracted takes the entry's own
    // spelling. ped.txd is not selected, so its offset past the end of the data does not matter
    // here.
    auto extract = Cli({"extract", img, out + "/", "#3", "B"});
    EXPECT_EQ(extract.exitCode, 0);
    EXPECT_EQ(extract.out, "Fichier(s) extrait.\n");
    EXPECT_EQ(ReadAll(out + "/café.dff"), builder.img.substr(4096, 2048));
    EXPECT_TRUE(std::filesystem::exists(out + "/b"));
    EXPECT_FALSE(std::filesystem::exists(out + "/ped.txd"));

    test::WriteAll(dir / "new.txt", "hello");
    EXPECT_EQ(Cli({"add", img, dir / "new.txt"}).out, "Fichier(s) ajouté.\n");
    EXPECT_EQ(Cli({"replace", img, "NEW.TXT", dir / "new.txt"}).out, "Fichier remplacé.\n");
    auto ambiguous = Cli({"replace", img, "a", dir / "new.txt"});
    EXPECT_EQ(ambiguous.exitCode, 0);  // "a" names one entry: "A"
    // Renaming to a name already present is allowed and leaves two entries called A.
    auto twice = Cli({"rename", img, "#1", "A"});
    EXPECT_EQ(twice.out, "Fichier renommé.\n");
    // A rename needs exactly one entry, so the name that worked for the replace above is now
    // refused. The delete below accepts it and removes both.
    auto refused = Cli({"rename", img, "a", "z"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("2 entrées"));
    EXPECT_EQ(Cli({"delete", img, "a", "#0"}).out, "Fichier(s) supprimé.\n");
    EXPECT_EQ(Cli({"rebuild", img}).out, "Archive reconstruite.\n");
    // The rebuild packs the two entries left: café.dff goes to sector 0 and new.txt right after
    // it, at 0x800.
    EXPECT_EQ(Cli({"list", img, "--raw"}).out, "0%café.dff?00000000/2 ko\n1%new.txt?00000800/2 ko\n");
    // A replace does not enlarge an entry: new.txt has one sector, and the archive's own data file
    // now holds at least two.
    auto toobig = Cli({"replace", img, "new.txt", img});
    EXPECT_EQ(toobig.exitCode, 1);
    EXPECT_EQ(toobig.err, "Le fichier est trop gros pour remplacer 'new.txt'\n");
}

// A one-file archive made by the companion takes every command, with the texts of the two-file form.
TEST_F(CliTest, EveryCommandWorksOnAOneFileArchiveItCreated)
{
    std::string sa = dir / "gta3.img";
    auto create = Cli({"create", sa, "--ver2"});
    EXPECT_EQ(create.exitCode, 0);
    EXPECT_EQ(create.out, "Archive créée.\n");
    EXPECT_EQ(Cli({"check", sa}).out, "Aucun problème trouvé.\n");
    test::WriteAll(dir / "ped.txd", test::Pattern(3000, 1));
    test::WriteAll(dir / "car.dff", test::Pattern(100, 2));
    EXPECT_EQ(Cli({"add", sa, dir / "ped.txd", dir / "car.dff"}).out, "Fichier(s) ajouté.\n");
    // Sector 0 holds the header and directory, so data start at 0x800. 3000 bytes take two
    // sectors, which puts car.dff in sector 3, at 0x1800.
    EXPECT_EQ(Cli({"list", sa, "--raw"}).out, "0%ped.txd?00000800/4 ko\n1%car.dff?00001800/2 ko\n");
    EXPECT_EQ(Cli({"find", sa, "DFF", "--raw"}).out, "1%car.dff?00001800/2 ko\n");
    EXPECT_EQ(Cli({"rename", sa, "#1", "bus.dff"}).out, "Fichier renommé.\n");
    EXPECT_EQ(Cli({"delete", sa, "ped.txd"}).out, "Fichier(s) supprimé.\n");
    // The 4 Kio are the two sectors ped.txd had: deleting drops the record and leaves the data
    // until a rebuild.
    EXPECT_EQ(Cli({"check", sa}).out,
              "Le fichier IMG contient 4 Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait.\n");
    EXPECT_EQ(Cli({"rebuild", sa}).out, "Archive reconstruite.\n");
    EXPECT_EQ(Cli({"list", sa, "--raw"}).out, "0%bus.dff?00000800/2 ko\n");
    // The dry run announces the index and adds nothing, so the real import that follows still
    // finds the name free.
    EXPECT_EQ(Cli({"import", sa, dir / "ped.txd", "--dry-run"}).out,
              dir / "ped.txd" + " : serait ajouté comme entrée #1\n");
    EXPECT_EQ(Cli({"import", sa, dir / "ped.txd"}).out, "Fichier(s) importé(s).\n");
    std::string out = dir / "out";
    std::filesystem::create_directory(out);
    EXPECT_EQ(Cli({"extract", sa, out}).out, "Fichier(s) extrait.\n");
    // Extraction writes whole sectors, as the archive does not record the file's length: 3000
    // bytes come back as 4096, the rest zeros.
    EXPECT_EQ(ReadAll(out + "/ped.txd"), test::Pattern(3000, 1) + std::string(4096 - 3000, '\0'));
    EXPECT_EQ(Cli({"check", sa}).out, "Aucun problème trouvé.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "gta3.dir"));

    // The two-file form: an empty data file and an empty directory file.
    EXPECT_EQ(Cli({"create", dir / "mod.img"}).out, "Archive créée.\n");
    EXPECT_EQ(ReadAll(dir / "mod.img"), "");
    EXPECT_EQ(ReadAll(dir / "mod.dir"), "");
    EXPECT_EQ(Cli({"list", dir / "mod.img", "--json"}).out, "[\n]\n");
}

// The form of a new archive is a row of the format table, named by --form; --ver2 is its short form.
TEST_F(CliTest, CreateTakesItsFormFromTheFormatTable)
{
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        std::string said;  // the output, or the first line of the error
        bool oneFile;
    } cases[] = {
        {{"--form=ver2"}, 0, "Archive créée.\n", true},
        {{"--ver2"}, 0, "Archive créée.\n", true},
        {{"--form=two-file"}, 0, "Archive créée.\n", false},
        {{}, 0, "Archive créée.\n", false},
        {{"--form=bogus"}, 2, "Forme d'archive inconnue : bogus (formes : two-file, ver2).\nUtilisation :", false},
        {{"--form="}, 2, "Forme d'archive inconnue :  (formes : two-file, ver2).\nUtilisation :", false},
        {{"--form"}, 2, "Option inconnue pour create : --form\nUtilisation :", false},
        {{"--form=ver2", "--ver2"},
         2,
         "Une seule forme d'archive à la fois : --form=NOM ou --ver2.\nUtilisation :",
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string img = dir / ("new" + std::to_string(n++) + ".img");
        std::vector<std::string> args = {"create", img};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        auto result = Cli(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_THAT(c.exitCode == 0 ? result.out : result.err, ::testing::StartsWith(c.said));
        EXPECT_EQ(std::filesystem::exists(img), c.exitCode == 0);
        EXPECT_EQ(std::filesystem::exists(dir / ("new" + std::to_string(n - 1) + ".dir")),
                  c.exitCode == 0 && !c.oneFile);
        if (c.exitCode == 0)
            EXPECT_EQ(ReadAll(img).substr(0, 4), c.oneFile ? "VER2" : "");
    }
    EXPECT_THAT(Cli({"create", "--help"}).out,
                HasSubstr("  --form  la forme de l'archive, une ligne de la table des formes : two-file, ver2\n"));
}

TEST_F(CliTest, AFullDiskStopsTheCommandAndKeepsTheArchive)
{
    test::WriteAll(dir / "big.bin", test::Pattern(20000, 8));
    std::string dirBefore = ReadAll(dir / "test.dir");
    auto add = Cli({"add", img, dir / "big.bin"}, 10000);
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_EQ(add.err, "Disque plein.\n");
    EXPECT_EQ(ReadAll(dir / "test.dir"), dirBefore);  // no record names the partial data

    ArchiveBuilder packed;
    packed.Add("a", 2).Add("b", 2);
    std::string packedImg = packed.Write(dir.path(), "packed");
    // An extract over a file of the user's leaves it as it was, and nothing beside it.
    std::filesystem::create_directory(dir / "out");
    test::WriteAll(dir / "out/a", "the user's own file");
    auto extract = Cli({"extract", packedImg, dir / "out", "a"}, 3000);
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(extract.err, "Disque plein.\n");
    EXPECT_EQ(ReadAll(dir / "out/a"), "the user's own file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);

    auto rebuild = Cli({"rebuild", packedImg}, 2048 + 100);
    EXPECT_EQ(rebuild.exitCode, 1);
    EXPECT_EQ(rebuild.err, "Disque plein.\n");
    EXPECT_EQ(ReadAll(packedImg), packed.img);
    EXPECT_EQ(ReadAll(dir / "packed.dir"), test::DirBytes(packed.entries));

    // One file: the data cut short, or the directory's growth refused, leave the header as it was.
    ArchiveBuilder full;
    for (int i = 0; i < 63; ++i)
        full.Add("e" + std::to_string(i), 1);
    std::string fullImg = full.WriteVer2(dir.path(), "full");
    std::string before = ReadAll(fullImg);
    for (long limit : {long(before.size()) + 1000, long(before.size()) + 2048}) {
        test::WriteAll(dir / "small.bin", "x");
        auto grow = Cli({"add", fullImg, dir / "small.bin"}, limit);
        EXPECT_EQ(grow.exitCode, 1) << limit;
        EXPECT_EQ(grow.err, "Disque plein.\n") << limit;
        EXPECT_EQ(ReadAll(fullImg).substr(0, 8 + 32 * 63), before.substr(0, 8 + 32 * 63)) << limit;
        EXPECT_EQ(Cli({"check", fullImg}).exitCode, ReadAll(fullImg).size() == before.size() ? 0 : 1) << limit;
    }
}

}  // namespace
}  // namespace dunvik
