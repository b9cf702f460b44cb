#include "build_config.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::ArchiveBuilder;
using test::ReadAll;

class CliTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ArchiveBuilder builder;
    std::string img;

    void SetUp() override
    {
        builder.Record("ped.txd", 1234, 16).Record("b", 0, 1).Record("A", 0, 1).Record("caf\xE9.dff", 2, 1);
        builder.img = test::Pattern(3 * 2048, 4);
        img = builder.Write(dir.path());
    }

    test::ProcessResult Cli(std::vector<std::string> args, long fileSizeLimit = -1)
    {
        args.insert(args.begin(), DUNVIK_CLI);
        test::ProcessOptions options;
        options.fileSizeLimit = fileSizeLimit;
        return test::RunProcess(args, options);
    }
};

TEST_F(CliTest, ListFormats)
{
    auto raw = Cli({"list", img, "--raw"});
    EXPECT_EQ(raw.exitCode, 0);
    EXPECT_EQ(raw.out, "0%ped.txd?00269000/32 ko\n1%b?00000000/2 ko\n2%A?00000000/2 ko\n3%café.dff?00001000/2 ko\n");

    auto byName = Cli({"list", img, "--by-name", "--raw"});
    EXPECT_EQ(byName.out, "2%A?00000000/2 ko\n1%b?00000000/2 ko\n3%café.dff?00001000/2 ko\n0%ped.txd?00269000/32 ko\n");

    auto table = Cli({"list", img});
    EXPECT_EQ(table.out,
              "Index  Nom       Offset    Taille\n"
              "0      ped.txd   00269000  32 ko\n"
              "1      b         00000000  2 ko\n"
              "2      A         00000000  2 ko\n"
              "3      café.dff  00001000  2 ko\n");

    auto json = Cli({"list", img, "--json"});
    EXPECT_THAT(json.out, HasSubstr("{\"index\":0,\"name\":\"ped.txd\",\"offset\":1234,\"size\":16}"));
    EXPECT_THAT(json.out, HasSubstr("\"name\":\"café.dff\""));
    EXPECT_EQ(json.out.front(), '[');
}

TEST_F(CliTest, FindUsesTheSearchRule)
{
    auto found = Cli({"find", img, "TXD", "--raw"});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, "0%ped.txd?00269000/32 ko\n");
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
        {{}, 2, "Utilisation"},
        {{"list"}, 2, "Utilisation"},
        {{"list", img, "--raw", "--json"}, 2, "Utilisation"},
        {{"frobnicate", img}, 2, "Utilisation"},
        {{"list", dir / "none.img"}, 1, "Impossibler de trouver le fichier DIR!\n\n[" + dir / "none.dir" + "]\n"},
        {{"rename", img, "b", "日本"}, 1, "Windows-1252"},
        {{"rename", img, "b", std::string(25, 'x')}, 1, "Les noms ont une longueur maximum de 24\n"},
        {{"rename", img, "zzz", "y"}, 1, "Aucune entrée"},
        {{"delete", img, "#9"}, 1, "Aucune entrée"},
        {{"extract", img, dir / "nowhere"}, 1, "Dossier introuvable"},
        {{"add", img, dir / "missing.bin"}, 1, "Fichier introuvable"},
    };
    for (const Case& c : cases) {
        auto result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
        EXPECT_THAT(result.err, HasSubstr(c.err)) << ::testing::PrintToString(c.args);
    }
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(builder.entries));
    EXPECT_EQ(Cli({"--version"}).out, "dunvik-cli " DUNVIK_VERSION "\n");
}

TEST_F(CliTest, CommandsChangeTheArchiveAndEndWithTheirStatus)
{
    std::string out = dir / "out";
    std::filesystem::create_directory(out);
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
    auto twice = Cli({"rename", img, "#1", "A"});
    EXPECT_EQ(twice.out, "Fichier renommé.\n");
    auto refused = Cli({"rename", img, "a", "z"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("2 entrées"));
    EXPECT_EQ(Cli({"delete", img, "a", "#0"}).out, "Fichier(s) supprimé.\n");
    EXPECT_EQ(Cli({"rebuild", img}).out, "Archive reconstruite.\n");
    EXPECT_EQ(Cli({"list", img, "--raw"}).out, "0%café.dff?00000000/2 ko\n1%new.txt?00000800/2 ko\n");
    auto toobig = Cli({"replace", img, "new.txt", img});
    EXPECT_EQ(toobig.exitCode, 1);
    EXPECT_EQ(toobig.err, "Le fichier est trop gros pour remplacer 'new.txt'\n");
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
    auto rebuild = Cli({"rebuild", packedImg}, 2048 + 100);
    EXPECT_EQ(rebuild.exitCode, 1);
    EXPECT_EQ(rebuild.err, "Disque plein.\n");
    EXPECT_EQ(ReadAll(packedImg), packed.img);
    EXPECT_EQ(ReadAll(dir / "packed.dir"), test::DirBytes(packed.entries));
}

}  // namespace
}  // namespace dunvik
