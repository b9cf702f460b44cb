#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include "content/entry_content.h"
#include "content/texture.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using namespace test;

ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), DUNVIK_CLI);
    return RunProcess(args);
}

NativeTexture Texture(const std::string& name, std::uint32_t format, int width, int height, const std::string& level)
{
    NativeTexture texture;
    texture.name = name;
    texture.rasterFormat = format;
    texture.width = width;
    texture.height = height;
    texture.levels = {level, level.substr(0, level.size() / 4)};
    return texture;
}

// A dictionary of three decodable textures and one of another platform.
std::vector<NativeTexture> Textures()
{
    std::string palette(1024, '\0');
    for (int i = 0; i < 1024; ++i)
        palette[static_cast<std::size_t>(i)] = static_cast<char>(i * 7);
    NativeTexture pal8 = Texture("sign", 0x2500, 4, 2, "\x01\x02\x03\x04\x05\x06\x07\x08");
    pal8.palette = palette;
    pal8.depth = 8;
    NativeTexture dxt = Texture("road", 0x0200, 4, 4, std::string("\x00\xF8\x1F\x00\x1B\x6C\xB1\xE4", 8));
    dxt.alphaOrFourCc = 0x31545844;
    NativeTexture xbox = Texture("xbox", 0x0500, 1, 1, "abcd");
    xbox.platform = 5;
    return {Texture("wheel", 0x0500, 2, 2, "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0\xFF"), pal8,
            dxt, xbox};
}

std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

class ContentCliTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string dictionary = DictionaryBytes(Textures(), StampVC);
    std::string img;

    void SetUp() override
    {
        ArchiveBuilder builder;
        builder.AddBytes("car.txd", dictionary)
            .AddBytes("car.dff", ClumpBytes({"car", "wheel"}, {{"wheel", "glass"}}, StampVC))
            .AddBytes("broken.dff", ClumpBytes({"x"}, {}, StampVC).substr(0, 30))
            .AddBytes("data.bin", "\x01\x02\x03");
        img = builder.Write(dir.path(), "gta3");
    }
};

TEST_F(ContentCliTest, ShowPrintsTheTypeTheGameAndTheSummary)
{
    ProcessResult model = Cli({"show", img, "CAR.DFF"});
    EXPECT_EQ(model.exitCode, 0) << model.err;
    EXPECT_EQ(model.out, "Entrée #1 'car.dff' (2 ko)\n"
                         "Type : modèle (dff)\n"
                         "Jeu : Vice City (RenderWare 3.4.0.3)\n"
                         "Cadres (2) : car, wheel\n"
                         "Géométries : 1\n"
                         "Atomiques : 1\n"
                         "Textures utilisées (2) : wheel, glass\n");

    ProcessResult json = Cli({"show", img, "#0", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_THAT(json.out, HasSubstr("\"type\":\"txd\",\"game\":\"Vice City\",\"version\":\"3.4.0.3\",\"textures\":[{"));
    EXPECT_THAT(json.out, HasSubstr("{\"name\":\"wheel\",\"mask\":\"\",\"width\":2,\"height\":2,\"depth\":32,"
                                    "\"format\":\"8888\",\"mipmaps\":2,\"alpha\":false,\"platform\":\"Direct3D 9\"},"
                                    "{\"name\":\"sign\","));

    // A library that several games share names none, and its version is still given.
    ArchiveBuilder shared;
    shared.AddBytes("shared.dff", ClumpBytes({"root"}, {}, 0x1005FFFF));
    ProcessResult sharedJson = Cli({"show", shared.Write(dir.path(), "shared"), "#0", "--json"});
    EXPECT_THAT(sharedJson.out, HasSubstr("\"type\":\"dff\",\"game\":\"inconnu\",\"version\":\"3.4.0.5\","));

    ProcessResult unknown = Cli({"show", img, "data.bin"});
    EXPECT_EQ(unknown.exitCode, 0);
    EXPECT_THAT(unknown.out, HasSubstr("Type : inconnu"));

    ProcessResult broken = Cli({"show", img, "broken.dff"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_THAT(broken.err, ::testing::StartsWith(
                                "L'entrée #2 'broken.dff' est endommagée : Données coupées : l'en-tête de section"));
}

TEST_F(ContentCliTest, TexturesAreWrittenAsPngsOfTheDecodedPixels)
{
    TempDir out;
    ProcessResult result = Cli({"textures", img, "car.txd", out.path()});
    // The texture of another platform is told, the others written.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Texture 'xbox' : Texture Xbox non lue (plate-forme 5) : seules les textures PC (Direct3D 8 et 9) sont "
              "lues.\n");
    EntryContent content = ReadContent(Bytes(dictionary));
    for (int i = 0; i < 3; ++i) {
        const TextureInfo& texture = content.dictionary.textures[static_cast<std::size_t>(i)];
        RgbaImage decoded = DecodeTexture(Bytes(dictionary), texture);
        int width = 0, height = 0;
        EXPECT_EQ(ReadPng(out / (texture.name + ".png"), width, height), decoded.pixels) << texture.name;
        EXPECT_EQ(width, texture.width);
        EXPECT_EQ(height, texture.height);
        // The file ends with the IEND chunk, nothing after it.
        std::string png = ReadAll(out / (texture.name + ".png"));
        EXPECT_TRUE(png.ends_with(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12))) << texture.name;
    }
    EXPECT_FALSE(std::filesystem::exists(out / "xbox.png"));

    ProcessResult notDictionary = Cli({"textures", img, "car.dff", out.path()});
    EXPECT_EQ(notDictionary.exitCode, 1);
    EXPECT_EQ(notDictionary.err, "L'entrée #1 'car.dff' n'est pas un dictionnaire de textures (type : dff).\n");

    // A folder that is not there is a failure of the command, not a wrong command line.
    ProcessResult noFolder = Cli({"textures", img, "car.txd", out / "missing"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.err, "Dossier introuvable : " + out / "missing" + "\n");
    EXPECT_FALSE(std::filesystem::exists(out / "missing"));
}

TEST(ContentCli, TextureNamesNeverLeadOutOfTheFolder)
{
    TempDir dir;
    NativeTexture escape = Texture("../up", 0x0500, 1, 1, "abcd");
    NativeTexture fine = Texture("fine", 0x0500, 1, 1, "abcd");
    ArchiveBuilder builder;
    builder.AddBytes("a.txd", DictionaryBytes({escape, fine}));
    std::string img = builder.Write(dir.path());
    std::filesystem::create_directory(dir / "out");
    ProcessResult result = Cli({"textures", img, "a.txd", dir / "out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("Texture '../up'"));
    EXPECT_FALSE(std::filesystem::exists(dir / "up.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/fine.png"));
}

// Every texture is written or named with the reason, in one message: names that would make one
// file, names that would be hidden files, a name the folder refuses.
TEST(ContentCli, EveryTextureIsWrittenOrNamed)
{
    TempDir dir;
    std::vector<NativeTexture> textures;
    for (const char* name : {"dup", "DUP", "dup", "", ".", "..", ".hidden", "blocked", "fine"})
        textures.push_back(Texture(name, 0x0500, 1, 1, "abcd"));
    ArchiveBuilder builder;
    builder.AddBytes("a.txd", DictionaryBytes(textures));
    std::string img = builder.Write(dir.path());
    std::filesystem::create_directory(dir / "out");
    // A link where a picture would go: it is refused, and the textures after it are still written.
    std::filesystem::create_symlink(dir / "elsewhere.png", dir / "out/blocked.png");
    ProcessResult result = Cli({"textures", img, "a.txd", dir / "out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err,
                ::testing::StartsWith(
                    "Texture 'DUP' : même nom de fichier qu'une texture précédente (casse ignorée) : non écrite.\n"
                    "Texture 'dup' : même nom de fichier qu'une texture précédente (casse ignorée) : non écrite.\n"
                    "Texture '' : nom qui ne peut pas être un nom de fichier.\n"
                    "Texture '.' : nom qui ne peut pas être un nom de fichier.\n"
                    "Texture '..' : nom qui ne peut pas être un nom de fichier.\n"
                    "Texture '.hidden' : nom qui ne peut pas être un nom de fichier.\n"
                    "Texture 'blocked' : "));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 7);
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(dir / "out"))
        files.push_back(file.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"blocked.png", "dup.png", "fine.png"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.png"));
}

TEST_F(ContentCliTest, DataPastTheEndOfTheDataFileAreNotAnEmptyEntry)
{
    // The data file ends after the dictionary: the entries after it are named but not held.
    std::filesystem::resize_file(img, 2048);
    EXPECT_EQ(Cli({"show", img, "car.txd"}).exitCode, 0);
    for (std::vector<std::string> args : {std::vector<std::string>{"show", img, "car.dff"},
                                          {"show", img, "data.bin", "--json"},
                                          {"textures", img, "car.dff", dir.path()}}) {
        ProcessResult result = Cli(args);
        EXPECT_EQ(result.exitCode, 1) << args[2];
        EXPECT_EQ(result.err,
                  "Les données de l'entrée dépassent la fin du fichier de données : l'archive est endommagée.\n")
            << args[2];
    }
}

TEST(ContentCli, APictureCutShortByAFullDiskIsNotLeft)
{
    TempDir dir;
    // Pixels that do not compress, so that the picture is larger than the disk lets it be.
    std::string pixels(64 * 64 * 4, '\0');
    std::uint32_t noise = 1;
    for (char& byte : pixels) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = static_cast<char>(noise >> 24);
    }
    ArchiveBuilder builder;
    builder.AddBytes("a.txd", DictionaryBytes({Texture("noise", 0x0500, 64, 64, pixels)}));
    std::string img = builder.Write(dir.path());
    std::filesystem::create_directory(dir / "out");
    ProcessOptions options;
    options.fileSizeLimit = 4096;
    ProcessResult result = RunProcess({DUNVIK_CLI, "textures", img, "a.txd", dir / "out"}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Disque plein.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/noise.png"));
    // A picture of that name the user had stays as it was, and nothing is left beside it.
    test::WriteAll(dir / "out/noise.png", "the user's own picture");
    result = RunProcess({DUNVIK_CLI, "textures", img, "a.txd", dir / "out"}, options);
    EXPECT_EQ(result.err, "Disque plein.\n");
    EXPECT_EQ(test::ReadAll(dir / "out/noise.png"), "the user's own picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
}

TEST_F(ContentCliTest, ListTypesAddsAColumnAndAField)
{
    ProcessResult table = Cli({"list", img, "--types"});
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.out, "Index  Nom         Offset    Taille  Type\n"
                         "0      car.txd     00000000  2 ko    txd\n"
                         "1      car.dff     00000800  2 ko    dff\n"
                         "2      broken.dff  00001000  2 ko    dff\n"
                         "3      data.bin    00001800  2 ko    inconnu\n");
    ProcessResult json = Cli({"list", img, "--types", "--json"});
    EXPECT_THAT(json.out, HasSubstr("\"name\":\"car.dff\",\"offset\":1,\"size\":1,\"type\":\"dff\"}"));
    EXPECT_EQ(Cli({"list", img, "--types", "--raw"}).exitCode, 2);
    // A size wider than its heading widens the column, which the type follows.
    TempDir wide;
    ArchiveBuilder large;
    large.Record("huge.dat", 0, 60000).Record("a.txd", 0, 0);
    std::string largeImg = large.Write(wide.path());
    EXPECT_EQ(Cli({"list", largeImg, "--types"}).out, "Index  Nom       Offset    Taille     Type\n"
                                                      "0      huge.dat  00000000  120000 ko  vide\n"
                                                      "1      a.txd     00000000  0 ko       vide\n");
}

TEST(ContentCli, CheckWithTheGamesView)
{
    TempDir dir;
    ArchiveBuilder clean;
    clean.AddBytes("car.dff", ClumpBytes({"car"}, {}, StampVC))
        .AddBytes("car.txd", DictionaryBytes({}, StampVC))
        .AddBytes("lamp.col", Collision(2, "lamp"));
    std::string cleanImg = clean.Write(dir.path(), "clean");
    ProcessResult ok = Cli({"check", cleanImg, "--game"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.out, "Aucun problème trouvé.\n");

    ProcessResult forSa = Cli({"check", cleanImg, "--game=sa", "--json"});
    EXPECT_EQ(forSa.exitCode, 1);
    EXPECT_THAT(forSa.out,
                HasSubstr("{\"kind\":\"game-other-game\",\"text\":\"L'entrée #0 'car.dff' a été faite pour Vice City"));

    ArchiveBuilder gap = clean;
    gap.entries.erase(gap.entries.begin() + 1);
    std::string gapImg = gap.Write(dir.path(), "gap");
    ProcessResult plain = Cli({"check", gapImg});
    ProcessResult withGame = Cli({"check", gapImg, "--game=VC"});
    EXPECT_EQ(withGame.exitCode, 1);
    EXPECT_THAT(withGame.out, ::testing::StartsWith(plain.out));  // the archive's own findings come first
    EXPECT_THAT(withGame.out, HasSubstr("Une reconstruction de l'archive corrige cela."));
    // A finding names its entry, and says whether a rebuild mends it.
    ProcessResult json = Cli({"check", gapImg, "--game=VC", "--json"});
    EXPECT_THAT(json.out, HasSubstr("\"index\":1,\"name\":\"lamp.col\",\"rebuildMends\":true}"));
    EXPECT_THAT(json.out, HasSubstr("{\"kind\":\"unnamed-space\",\"text\":"));
    EXPECT_THAT(json.out, HasSubstr("une reconstruction les récupérerait.\",\"rebuildMends\":true}"));

    ArchiveBuilder unknown;
    unknown.AddBytes("notes.txt", "hello");
    ProcessResult ask = Cli({"check", unknown.Write(dir.path(), "unknown"), "--game"});
    EXPECT_EQ(ask.exitCode, 1);
    EXPECT_EQ(ask.err, "Le contenu de l'archive ne dit pas pour quel jeu elle est faite : précisez --game=III, "
                       "--game=VC ou --game=SA.\n");
    EXPECT_EQ(Cli({"check", cleanImg, "--game=IV"}).err, "Jeu inconnu : IV (III, VC ou SA).\n");
}

}  // namespace
}  // namespace dunvik
