// texture-put, texture-remove and texture-rename through the companion, on both archive forms.
#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include "content/entry_content.h"
#include "content/texture.h"
#include "content/texture_encoder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using namespace test;

ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), DUNVIK_CLI);
    return RunProcess(args);
}

RgbaImage Gradient(int width, int height, bool alpha = false)
{
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(), {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height),
                                                     std::uint8_t(x ^ y), std::uint8_t(alpha ? x * 255 / width : 255)});
    return image;
}

void WritePngFile(const std::string& path, const RgbaImage& image)
{
    std::vector<std::uint8_t> png = EncodePng(image);
    WriteAll(path, std::string(png.begin(), png.end()));
}

enum class Form { TwoFile, Ver2 };

class TextureCliTest : public ::testing::TestWithParam<Form> {
protected:
    TempDir dir;
    std::string img;

    void SetUp() override
    {
        NativeTexture wheel;
        wheel.name = "Wheel";
        wheel.mask = "wheelm";
        wheel.width = wheel.height = 2;
        wheel.levels = {std::string(16, '\x40')};
        ArchiveBuilder builder;
        builder.AddBytes("car.txd", DictionaryBytes({wheel}, StampVC))
            .AddBytes("car.dff", ClumpBytes({"car"}, {}, StampVC));
        img = GetParam() == Form::Ver2 ? builder.WriteVer2(dir.path(), "gta3") : builder.Write(dir.path(), "gta3");
    }
    // Every file of the archive, to tell that a refusal changed nothing.
    std::string Files() const
    {
        std::string dirPath = img.substr(0, img.size() - 4) + ".dir";
        return ReadAll(img) + (GetParam() == Form::TwoFile ? ReadAll(dirPath) : "");
    }
    EntryContent Show(const std::string& selector)
    {
        std::vector<std::string> args = {"extract", img, dir / "x", selector};
        std::filesystem::create_directories(dir / "x");
        EXPECT_EQ(Cli(args).exitCode, 0);
        std::string name = selector;
        return ReadContent(Bytes(std::string(ReadAll(dir / ("x/" + name)))));
    }
};

TEST_P(TextureCliTest, PutReplacesInPlaceOrAppendsAndAddsAtTheEnd)
{
    std::string listBefore = Cli({"list", img, "--json"}).out;
    // Same name as the texture (case ignored): replaced in its place, as 8888 with one level, its mask kept.
    WritePngFile(dir / "WHEEL.png", Gradient(4, 2));
    ProcessResult small = Cli({"texture-put", img, "car.txd", dir / "WHEEL.png"});
    EXPECT_EQ(small.exitCode, 0) << small.err;
    EXPECT_EQ(small.out, "Texture(s) mise(s) dans le dictionnaire.\n");
    // It fits the entry's sector: written in place, the directory as it was.
    EXPECT_EQ(Cli({"list", img, "--json"}).out, listBefore);
    EntryContent content = Show("car.txd");
    ASSERT_EQ(content.dictionary.textures.size(), 1u);
    EXPECT_EQ(content.dictionary.textures[0].name, "Wheel");
    EXPECT_EQ(content.dictionary.textures[0].mask, "wheelm");
    EXPECT_EQ(FormatName(content.dictionary.textures[0]), "8888");
    EXPECT_EQ(content.stamp.stamp, StampVC);

    // Larger than the entry: appended, the old sectors left unnamed. The replaced texture keeps its
    // single level; the new one has mipmaps down to 1x1.
    WritePngFile(dir / "glass.png", Gradient(64, 32, true));
    WritePngFile(dir / "Wheel.png", Gradient(64, 64));
    ProcessResult large = Cli({"texture-put", img, "car.txd", dir / "glass.png", dir / "Wheel.png", "--format=8888"});
    EXPECT_EQ(large.exitCode, 0) << large.err;
    EXPECT_NE(Cli({"list", img, "--json"}).out, listBefore);
    EXPECT_THAT(Cli({"check", img}).out, HasSubstr("qu'aucune entrée ne nomme"));
    ProcessResult json = Cli({"show", img, "car.txd", "--json"});
    EXPECT_THAT(json.out, HasSubstr("{\"name\":\"Wheel\",\"mask\":\"wheelm\",\"width\":64,\"height\":64,\"depth\":32,"
                                    "\"format\":\"8888\",\"mipmaps\":1,\"alpha\":false,\"platform\":\"Direct3D 9\"}"));
    EXPECT_THAT(json.out, HasSubstr("{\"name\":\"glass\",\"mask\":\"\",\"width\":64,\"height\":32,\"depth\":32,"
                                    "\"format\":\"8888\",\"mipmaps\":7,\"alpha\":true,\"platform\":\"Direct3D 9\"}"));
    // And back out: the lossless picture as it went in.
    std::filesystem::create_directory(dir / "out");
    EXPECT_EQ(Cli({"textures", img, "car.txd", dir / "out"}).exitCode, 0);
    EXPECT_EQ(ReadPng(Bytes(ReadAll(dir / "out/glass.png"))).pixels, Gradient(64, 32, true).pixels);
    EXPECT_EQ(ReadPng(Bytes(ReadAll(dir / "out/Wheel.png"))).pixels, Gradient(64, 64).pixels);
    // The other entry is untouched.
    EXPECT_EQ(Show("car.dff").type, ContentType::Model);
}

TEST_P(TextureCliTest, RemoveAndRename)
{
    WritePngFile(dir / "glass.png", Gradient(4, 4));
    ASSERT_EQ(Cli({"texture-put", img, "car.txd", dir / "glass.png"}).exitCode, 0);
    ProcessResult renamed = Cli({"texture-rename", img, "car.txd", "wheel", "tyre"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "Texture renommée.\n");
    ProcessResult removed = Cli({"texture-remove", img, "car.txd", "GLASS"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Texture(s) supprimée(s).\n");
    EntryContent content = Show("car.txd");
    ASSERT_EQ(content.dictionary.textures.size(), 1u);
    EXPECT_EQ(content.dictionary.textures[0].name, "tyre");
    EXPECT_EQ(content.dictionary.textures[0].mask, "wheelm");
}

TEST_P(TextureCliTest, ANewDictionaryIsMadeForItsGame)
{
    WritePngFile(dir / "sky.png", Gradient(8, 8));
    ProcessResult made = Cli({"texture-put", img, "sky.txd", dir / "sky.png", "--new", "--game=III"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EntryContent content = Show("sky.txd");
    EXPECT_EQ(content.stamp.stamp, 0x0C02FFFFu);
    EXPECT_EQ(content.dictionary.platform, 8u);
    ASSERT_EQ(content.dictionary.textures.size(), 1u);
    EXPECT_EQ(FormatName(content.dictionary.textures[0]), "DXT1");
    EXPECT_EQ(content.dictionary.textures[0].mipmaps, 4);
    // Without --game, the game the archive shows: the one-file form is San Andreas's, the other's
    // RenderWare entries are Vice City's.
    ProcessResult shown = Cli({"texture-put", img, "sea.txd", dir / "sky.png", "--new", "--no-mipmaps"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EntryContent sea = Show("sea.txd");
    EXPECT_EQ(sea.stamp.game, GetParam() == Form::Ver2 ? Game::SA : Game::VC);
    EXPECT_EQ(sea.dictionary.textures.at(0).mipmaps, 1);
    ProcessResult again = Cli({"texture-put", img, "SKY.TXD", dir / "sky.png", "--new"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "L'archive tient déjà une entrée 'SKY.TXD'.\n");
}

TEST_P(TextureCliTest, RefusalsChangeNothing)
{
    WritePngFile(dir / "odd.png", Gradient(6, 4));
    WritePngFile(dir / (std::string(32, 'n') + ".png"), Gradient(4, 4));
    WriteAll(dir / "fake.png", "not a picture at all");
    WritePngFile(dir / "good.png", Gradient(4, 4));
    std::string cut = ReadAll(dir / "good.png");
    WriteAll(dir / "cut.png", cut.substr(0, cut.size() - 20));
    const std::string before = Files();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    };
    std::vector<Case> cases = {
        {{"texture-put", img, "car.txd", dir / "good.png", dir / "fake.png"},
         1,
         "' : Ce fichier n'est pas une image PNG.\n"},
        {{"texture-put", img, "car.txd", dir / "cut.png"}, 1, "' : L'image PNG est coupée ou abîmée.\n"},
        {{"texture-put", img, "car.txd", dir / "odd.png"}, 1, "puissances de deux"},
        {{"texture-put", img, "car.txd", dir / (std::string(32, 'n') + ".png")}, 1, "longueur maximum de 31"},
        {{"texture-put", img, "car.txd", dir / "missing.png"}, 1, "Fichier introuvable"},
        {{"texture-put", img, "car.dff", dir / "good.png"}, 1, "n'est pas un dictionnaire de textures (type : dff)"},
        {{"texture-put", img, "car.txd", dir / "good.png", "--format=dxt9"}, 2, "Format de texture inconnu"},
        {{"texture-put", img, "car.txd", dir / "good.png", "--game=SA"}, 2, "--game ne sert qu'avec --new"},
        {{"texture-put", img, "car.txd", dir / "good.png", "--mipmaps", "--no-mipmaps"}, 2, "ne vont pas ensemble"},
        {{"texture-remove", img, "car.txd", "wheel", "missing"}, 1, "Texture introuvable : missing\n"},
        {{"texture-rename", img, "car.txd", "nothing", "x"}, 1, "Texture introuvable : nothing\n"},
        {{"texture-rename", img, "car.txd", "wheel", std::string(32, 'n')}, 1, "longueur maximum de 31"},
        // Names are checked before the archive is opened.
        {{"texture-rename", dir / "none.img", "car.txd", "ā", "x"},
         1,
         "Le nom 'ā' ne peut pas s'écrire en Windows-1252.\n"},
        {{"texture-remove", dir / "none.img", "car.txd", "wheel", "ā"}, 1, "Le nom 'ā' ne peut pas s'écrire"},
        {{"texture-put", img, "nothing.txd", dir / "good.png"}, 1, ""},
    };
    for (const Case& c : cases) {
        ProcessResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << ": " << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.err)) << c.args.back();
        EXPECT_EQ(Files(), before) << c.args.back();
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, TextureCliTest, ::testing::Values(Form::TwoFile, Form::Ver2));

TEST(TextureCli, ADamagedDictionaryIsRefusedAndResizeScalesToPowersOfTwo)
{
    TempDir dir;
    NativeTexture tex;
    tex.levels = {"abcd"};
    std::string whole = DictionaryBytes({tex});
    std::string damaged = whole;
    damaged[24] = 2;  // the struct's texture count: two announced, one held
    ArchiveBuilder builder;
    builder.AddBytes("bad.txd", damaged).AddBytes("good.txd", whole);
    std::string img = builder.Write(dir.path());
    WritePngFile(dir / "odd.png", Gradient(6, 3));
    ProcessResult refused = Cli({"texture-put", img, "bad.txd", dir / "odd.png", "--resize"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.err,
        "L'entrée #0 'bad.txd' ne peut pas être changée : Le dictionnaire annonce 2 textures et en contient 1.\n");
    ProcessResult resized = Cli({"texture-put", img, "good.txd", dir / "odd.png", "--resize"});
    EXPECT_EQ(resized.exitCode, 0) << resized.err;
    EXPECT_THAT(Cli({"show", img, "good.txd"}).out, HasSubstr("  odd  8x4  DXT1"));
}

TEST(TextureCli, ANewDictionaryInAnArchiveThatShowsNoGameAsksForIt)
{
    TempDir dir;
    ArchiveBuilder builder;
    builder.AddBytes("notes.txt", "hello");
    std::string img = builder.Write(dir.path());
    WritePngFile(dir / "sky.png", Gradient(4, 4));
    std::string before = ReadAll(img) + ReadAll(dir / "test.dir");
    ProcessResult result = Cli({"texture-put", img, "sky.txd", dir / "sky.png", "--new"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Le contenu de l'archive ne dit pas pour quel jeu elle est faite : précisez --game=III, "
                          "--game=VC ou --game=SA.\n");
    EXPECT_EQ(ReadAll(img) + ReadAll(dir / "test.dir"), before);
}

}  // namespace
}  // namespace dunvik
