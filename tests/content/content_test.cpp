#include "support/content_fixtures.h"

#include "content/entry_content.h"
#include "content/texture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using namespace test;

// Callers often pass a temporary string, which is gone once the statement ends. What they check
// afterwards must therefore be held by the EntryContent itself.
EntryContent Read(const std::string& bytes) { return ReadContent(Bytes(bytes)); }

TEST(RenderWareStamp, VersionAndGame)
{
    struct Case {
        std::uint32_t stamp;
        std::string version;
        Game game;
    };
    for (const Case& c : std::vector<Case>{{0x0C02FFFF, "3.3.0.2", Game::III},
                                           {0x0401FFFF, "3.1.0.1", Game::III},
                                           {0x00000310, "3.1.0.0", Game::III},
                                           {0x00000301, "3.0.1.0", Game::Unknown},  // bare, not packed
                                           {0x1003FFFF, "3.4.0.3", Game::VC},
                                           {0x1803FFFF, "3.6.0.3", Game::SA},
                                           {0x1400FFFF, "3.5.0.0", Game::Unknown},
                                           {0x1005FFFF, "3.4.0.5", Game::Unknown}}) {
        RwStamp stamp = DecodeStamp(c.stamp);
        EXPECT_EQ(VersionText(stamp.version), c.version) << std::hex << c.stamp;
        EXPECT_EQ(stamp.game, c.game) << std::hex << c.stamp;
    }
}

TEST(EntryType, ReadFromTheBytesNotTheName)
{
    struct Case {
        std::string bytes;
        ContentType type;
    };
    std::vector<Case> cases = {
        {"", ContentType::Empty},
        {DictionaryBytes({}), ContentType::TextureDictionary},
        {ClumpBytes({"root"}, {}), ContentType::Model},
        {Section(0x2B, "") + ClumpBytes({}, {}), ContentType::Model},
        {Section(0x0F, ""), ContentType::RenderWare},
        {Collision(1, "a") + Collision(3, "b"), ContentType::Collision},
        {Collision(4, "d"), ContentType::Collision},
        {Anpk("p", {"walk"}), ContentType::Animation},
        {Anp3("p", {"walk"}), ContentType::Animation},
        {BinaryIpl(1, 0), ContentType::BinaryPlacement},
        {"# objects\r\nobjs\r\n1, box, box, 100\r\nend\r\n" + std::string(100, '\0'), ContentType::Text},
        {"# caf\xE9 \x80 \xFF\r\nend\r\n", ContentType::Text},  // Windows-1252 letters are text
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D", 13), ContentType::Unknown},
        {U32(0x16) + U32(0) + U32(0x7777FFFF), ContentType::Unknown},  // no version of the games' library
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeOf(Bytes(c.bytes)), c.type) << TypeName(c.type);
}

// The words of `show` and `list --types` for each type.
TEST(EntryType, EachTypeHasItsNameAndItsFrenchDescription)
{
    struct Case {
        ContentType type;
        const char* name;
        const char* description;
    };
    for (const Case& c : std::vector<Case>{
             {ContentType::Empty, "vide", "entrée vide"},
             {ContentType::TextureDictionary, "txd", "dictionnaire de textures"},
             {ContentType::Model, "dff", "modèle"},
             {ContentType::RenderWare, "rw", "flux RenderWare"},
             {ContentType::Collision, "col", "collisions"},
             {ContentType::Animation, "ifp", "animations"},
             {ContentType::BinaryPlacement, "ipl-bin", "placement binaire"},
             {ContentType::Text, "texte", "texte"},
             {ContentType::Unknown, "inconnu", "inconnu : les premiers octets ne sont d'aucun format lu"},
         }) {
        EXPECT_EQ(TypeName(c.type), c.name);
        EXPECT_EQ(TypeDescription(c.type), c.description);
    }
    EXPECT_EQ(Summary(Read(Section(0x0F, "", StampVC)))[0], "Type : flux RenderWare (rw)");
    EXPECT_THAT(Summary(Read(Section(0x0F, "", StampVC))), ::testing::Contains("Section de tête : 0xF"));
    EXPECT_EQ(Summary(Read("objs\r\nend\r\n"))[0], "Type : texte");  // said once
}

// The readers of one format, handed another: the refusal names both sections.
TEST(EntryContent, AReaderHandedAnotherFormatNamesWhatItFound)
{
    std::string clump = ClumpBytes({"root"}, {});
    std::string dictionary = DictionaryBytes({});
    try {
        ReadTextureDictionary(Bytes(clump));
        ADD_FAILURE() << "a clump was read as a dictionary";
    } catch (const ContentError& error) {
        EXPECT_STREQ(error.what(), "Le flux RenderWare commence par la section Clump au lieu de Texture Dictionary.");
    }
    try {
        ReadModel(Bytes(dictionary));
        ADD_FAILURE() << "a dictionary was read as a model";
    } catch (const ContentError& error) {
        EXPECT_STREQ(error.what(), "Le flux RenderWare commence par la section Texture Dictionary au lieu de Clump.");
    }
}

TEST(EntryContent, ReadsEachFormatsSummary)
{
    NativeTexture a;
    a.name = "wheel";
    a.mask = "wheelm";
    a.width = 2;
    a.height = 1;
    a.levels = {std::string(8, '\x7F'), std::string(4, '\x7F')};
    NativeTexture b;
    b.name = "body";
    b.platform = 8;
    b.rasterFormat = 0x0200;
    b.alphaOrFourCc = 0;
    b.compression = 1;
    b.width = b.height = 4;
    b.depth = 16;
    b.levels = {std::string(8, '\0')};
    EntryContent txd = Read(DictionaryBytes({a, b}, StampVC));
    EXPECT_EQ(txd.type, ContentType::TextureDictionary);
    EXPECT_EQ(txd.stamp.game, Game::VC);
    ASSERT_EQ(txd.dictionary.textures.size(), 2u);
    const TextureInfo& wheel = txd.dictionary.textures[0];
    EXPECT_EQ(wheel.name, "wheel");
    EXPECT_EQ(wheel.mask, "wheelm");
    EXPECT_EQ(wheel.width, 2);
    EXPECT_EQ(wheel.mipmaps, 2);
    EXPECT_EQ(FormatName(wheel), "8888");
    EXPECT_EQ(FormatName(txd.dictionary.textures[1]), "DXT1");
    EXPECT_THAT(Summary(txd), ::testing::Contains("Jeu : Vice City (RenderWare 3.4.0.3)"));
    EXPECT_THAT(Summary(txd), ::testing::Contains("  wheel  2x1  8888  32 bits  2 niveaux  masque wheelm"));

    EntryContent dff = Read(ClumpBytes({"car", "wheel_lf"}, {{"body", "glass"}, {"body", "tyre"}}, StampIII));
    EXPECT_EQ(dff.type, ContentType::Model);
    EXPECT_EQ(dff.stamp.game, Game::III);
    EXPECT_EQ(dff.model.frames, (std::vector<std::string>{"car", "wheel_lf"}));
    EXPECT_EQ(dff.model.geometries, 2);
    EXPECT_EQ(dff.model.atomics, 2);
    EXPECT_EQ(dff.model.textures, (std::vector<std::string>{"body", "glass", "tyre"}));
    std::vector<SummaryPart> parts;
    for (const SummaryLine& line : SummaryLines(dff))
        parts.push_back(line.part);
    EXPECT_EQ(parts,
              (std::vector<SummaryPart>{SummaryPart::Type, SummaryPart::Game, SummaryPart::Frames,
                                        SummaryPart::Geometries, SummaryPart::Atomics, SummaryPart::ModelTextures}));
    EXPECT_EQ(SummaryLines(dff).back().text, "Textures utilisées (3) : body, glass, tyre");
    parts.clear();
    for (const SummaryLine& line : SummaryLines(txd))
        parts.push_back(line.part);
    EXPECT_EQ(parts, (std::vector<SummaryPart>{SummaryPart::Type, SummaryPart::Game, SummaryPart::Textures,
                                               SummaryPart::Platform, SummaryPart::Textures, SummaryPart::Textures}));
    // Before 3.0.4 each atomic holds its geometry.
    EntryContent early = Read(EarlyClumpBytes({"guy"}, {{"skin", "eyes"}, {"skin", "hair"}}));
    EXPECT_EQ(early.type, ContentType::Model);
    EXPECT_EQ(early.stamp.version, 0x30200u);
    EXPECT_EQ(early.model.geometries, 2);
    EXPECT_EQ(early.model.atomics, 2);
    EXPECT_EQ(early.model.textures, (std::vector<std::string>{"skin", "eyes", "hair"}));

    EntryContent col =
        Read(Collision(1, "lamp") + Collision(3, "bench") + Collision(4, "light") + std::string(64, '\0'));
    ASSERT_EQ(col.collisions.size(), 3u);
    EXPECT_EQ(col.collisions[0].version, 1);
    EXPECT_EQ(col.collisions[1].name, "bench");
    EXPECT_EQ(col.collisions[1].version, 3);
    EXPECT_EQ(col.collisions[2].name, "light");
    EXPECT_EQ(col.collisions[2].version, 4);

    EntryContent anpk = Read(Anpk("ped", {"walk_civi", "run_civi"}));
    EXPECT_EQ(anpk.animations.version, 1);
    EXPECT_EQ(anpk.animations.name, "ped");
    EXPECT_EQ(anpk.animations.animations, (std::vector<std::string>{"walk_civi", "run_civi"}));
    EntryContent anp3 = Read(Anp3("gym", {"lift", "bench"}) + std::string(100, '\0'));
    EXPECT_EQ(anp3.animations.version, 3);
    EXPECT_EQ(anp3.animations.animations, (std::vector<std::string>{"lift", "bench"}));

    EntryContent ipl = Read(BinaryIpl(3, 2));
    EXPECT_EQ(ipl.placement.instances, 3u);
    EXPECT_EQ(ipl.placement.carGenerators, 2u);

    EntryContent text = Read("objs\r\n1, box\r\nend\r\n" + std::string(50, '\0'));
    EXPECT_EQ(text.lines, (std::vector<std::string>{"objs", "1, box", "end"}));

    EXPECT_EQ(Summary(Read("\x01\x02\x03"))[0],
              "Type : inconnu : les premiers octets ne sont d'aucun format lu (inconnu)");
}

// Damaged streams: every size, count and offset that does not fit is refused with a message.
TEST(EntryContent, DamagedEntriesAreRefusedWithAMessage)
{
    NativeTexture one;
    one.levels = {std::string(4, '\0')};
    std::string dictionary = DictionaryBytes({one});
    std::string cutDictionary = dictionary.substr(0, dictionary.size() - 10);

    std::string sizePastParent = Section(0x16, Section(0x01, U16(0) + U16(2)) + U32(0x03) + U32(500) + U32(StampSA));
    std::string hugeCount = Section(0x16, Section(0x01, U16(65535) + U16(2)) + NativeBytes(one));
    NativeTexture levelPastStruct = one;
    levelPastStruct.levels = {};
    levelPastStruct.levelCount = 1;
    levelPastStruct.tail = U32(1000) + "abcd";  // the level claims 1000 bytes, 4 follow
    // 16 bytes claimed, 4 in the struct: the rest would be the headers of the extensions after it.
    NativeTexture levelIntoNextSection = levelPastStruct;
    levelIntoNextSection.tail = U32(16) + "abcd";
    NativeTexture palette;
    palette.rasterFormat = 0x2500;
    palette.depth = 8;
    palette.palette = std::string(100, '\x11');  // 256 entries need 1024 bytes
    palette.levels = {"\x01"};
    std::string paletteCut = DictionaryBytes({palette});
    std::string hugeFrames =
        Section(0x10, Section(0x01, U32(0) + U32(0) + U32(0)) + Section(0x0E, Section(0x01, U32(0x40000000))));
    std::string geometriesMissing = Section(0x10, Section(0x1A, Section(0x01, U32(3))));
    std::string deepMaterials = Section(
        0x10,
        Section(
            0x1A,
            Section(0x01, U32(1)) +
                Section(0x0F,
                        Section(0x08, Section(0x08, Section(0x08, Section(0x08, Section(0x08, Section(0x08, "")))))))));
    std::string collisionPastEnd = "COL3" + U32(5000) + std::string(40, 'x');
    std::string collisionTrailing = Collision(2, "a") + "JUNK" + U32(30) + std::string(30, 'y');
    std::string anpkHugeCount = "ANPK" + U32(16) + "INFO" + U32(8) + U32(0x7FFFFFFF) + std::string("p\0\0\0", 4);
    std::string anp3HugeFrames = Anp3("p", {}).substr(0, 4) + U32(24 + 4 + 24 + 12 + 36) + Field("p", 24) + U32(1) +
                                 Field("a", 24) + U32(1) + U32(0) + U32(1) + Field("o", 24) + U32(2) + U32(0x10000000) +
                                 U32(0);
    std::string anp3BadType = "ANP3" + U32(24 + 4 + 24 + 12 + 36) + Field("p", 24) + U32(1) + Field("a", 24) + U32(1) +
                              U32(0) + U32(1) + Field("o", 24) + U32(9) + U32(0) + U32(0);
    std::string iplHuge = BinaryIpl(0, 0);
    iplHuge.replace(4, 4, U32(0x10000000));

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases = {
        {"dictionary cut short", cutDictionary, "annonce"},
        {"child past its parent", sizePastParent, "annonce 500 octets"},
        {"huge texture count", hugeCount, "65535 textures"},
        {"mipmap past the struct", DictionaryBytes({levelPastStruct}), "niveau"},
        {"mipmap into the next section", DictionaryBytes({levelIntoNextSection}), "niveau"},
        {"palette cut short", paletteCut, "la palette dépasse la fin"},
        {"huge frame count", hugeFrames, "cadres"},
        {"geometries missing", geometriesMissing, "3 géométries"},
        {"materials nested without end", deepMaterials, "profondément"},
        {"collision past the end", collisionPastEnd, "modèle de collision"},
        {"junk after a collision", collisionTrailing, "COLL"},
        {"a collision version past 4", Collision(2, "a") + Collision(5, "b"), "n° 2 ne commence pas par une marque"},
        {"huge animation count", anpkHugeCount, "nom d'une animation"},
        {"huge frame count in ANP3", anp3HugeFrames, "les images clés dépassent la fin"},
        {"unknown frame type", anp3BadType, "Type d'image clé inconnu : 9"},
        {"huge instance count", iplHuge, "instances"},
        {"dictionary without its struct", Section(0x16, Section(0x03, "")),
         "Section Struct manquante dans la section Texture Dictionary."},
        {"frame list without its struct", Section(0x10, Section(0x01, U32(0) + U32(0) + U32(0)) + Section(0x0E, "")),
         "Section Struct manquante dans la section Frame List."},
        {"top section past the entry", U32(0x10) + U32(100) + U32(StampSA) + "short", "Clump annonce 100 octets"},
    };
    for (const Case& c : cases) {
        try {
            Read(c.bytes);
            ADD_FAILURE() << c.what << " was read";
        } catch (const ContentError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.what;
        }
    }
}

// One texture of `format` made of `level`, its largest mipmap, `width` pixels wide and 1 high
// (4x4 for DXT).
struct DecodeCase {
    const char* what;
    NativeTexture texture;
    // May be shorter than the image, since only this many bytes are compared. The DXT rows give
    // one pixel of their sixteen.
    std::vector<std::uint8_t> expected;  // the first pixels, RGBA
};

// `depth` defaults to 16 for the packed 16-bit formats and DXT; rows with 4, 8 or 32 bits a pixel
// must pass their own.
NativeTexture Texture(std::uint32_t rasterFormat, int width, int height, const std::string& level, int depth = 16)
{
    NativeTexture texture;
    texture.rasterFormat = rasterFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.levels = {level};
    return texture;
}

// Records the DXT kind the way the platform does: platform 8 has a plain number in `compression`,
// the others a four-letter code. Both routes must lead to the same decoder.
NativeTexture Dxt(int kind, const std::string& block, int platform)
{
    NativeTexture texture = Texture(0x0200, 4, 4, block);
    texture.platform = static_cast<std::uint32_t>(platform);
    if (platform == 8) {
        texture.compression = static_cast<std::uint8_t>(kind);
        texture.alphaOrFourCc = 0;
    } else {
        // The letters go in from the lowest byte up, so a little-endian file reads "DXT1" in
        // order. The last letter is computed: '0' + 1 is '1'.
        texture.alphaOrFourCc =
            static_cast<std::uint32_t>('D') | 'X' << 8 | 'T' << 16 | static_cast<std::uint32_t>('0' + kind) << 24;
    }
    return texture;
}

NativeTexture WithFormat(NativeTexture texture, std::uint32_t rasterFormat)
{
    texture.rasterFormat = rasterFormat;
    return texture;
}

TEST(TextureDecoding, EachFormatGivesKnownPixels)
{
    std::string palette8(256 * 4, '\0');
    palette8.replace(5 * 4, 4, "\x09\x08\x07\x06");
    palette8.replace(0, 4, "\x01\x02\x03\x04");
    std::string palette4(32 * 4, '\0');
    palette4.replace(1 * 4, 4, "\x0A\x0B\x0C\xFF");
    palette4.replace(2 * 4, 4, "\x14\x15\x16\x80");
    NativeTexture pal8 = Texture(0x2500, 2, 1, std::string("\x05\x00", 2), 8);
    pal8.palette = palette8;
    NativeTexture pal4 = Texture(0x4500, 2, 1, "\x21", 4);
    pal4.palette = palette4;
    NativeTexture pal4Bytes = Texture(0x4500, 2, 1, "\x02\x01", 4);
    pal4Bytes.palette = palette4;

    const std::string red565 = U16(0xF800), blue565 = U16(0x001F), green565 = U16(0x07E0);
    std::vector<DecodeCase> cases = {
        {"1555", Texture(0x0100, 2, 1, U16(0xFC00) + U16(0x001F)), {255, 0, 0, 255, 0, 0, 255, 0}},
        {"565", Texture(0x0200, 2, 1, red565 + green565), {255, 0, 0, 255, 0, 255, 0, 255}},
        {"4444", Texture(0x0300, 2, 1, U16(0xF0F0) + U16(0x0F00)), {0, 255, 0, 255, 255, 0, 0, 0}},
        {"LUM8", Texture(0x0400, 2, 1, "\x80\x10", 8), {128, 128, 128, 255, 16, 16, 16, 255}},
        {"8888", Texture(0x0500, 1, 1, "\x10\x20\x30\x40", 32), {0x30, 0x20, 0x10, 0x40}},
        {"888", Texture(0x0600, 1, 1, "\x10\x20\x30\x99", 32), {0x30, 0x20, 0x10, 255}},
        // Bits of the raster format other than the palettes' make no palette.
        {"8888 with other bits", Texture(0x1501, 1, 1, "\x10\x20\x30\x40", 32), {0x30, 0x20, 0x10, 0x40}},
        {"555", Texture(0x0A00, 2, 1, U16(0x7C00) + U16(0x83E0)), {255, 0, 0, 255, 0, 255, 0, 255}},
        {"PAL8", pal8, {9, 8, 7, 6, 1, 2, 3, 4}},
        {"PAL4 two to a byte", pal4, {10, 11, 12, 255, 20, 21, 22, 128}},
        {"PAL4 one to a byte", pal4Bytes, {20, 21, 22, 128, 10, 11, 12, 255}},
        // DXT1: two 565 end colours, then 2-bit indices; 0 and 1 are the end colours.
        {"DXT1 colour 0 (GTA III)", Dxt(1, red565 + blue565 + U32(0), 8), {255, 0, 0, 255}},
        {"DXT1 colour 1 (San Andreas)", Dxt(1, red565 + blue565 + U32(0x55555555), 9), {0, 0, 255, 255}},
        // The first end colour not above the second: index 3 is transparent black, in a raster
        // whose format (1555) says it has alpha.
        {"DXT1 transparent", WithFormat(Dxt(1, blue565 + red565 + U32(0xFFFFFFFF), 9), 0x0100), {0, 0, 0, 0}},
        // A DXT1 raster whose format says 565 is drawn opaque, the transparent index as black.
        {"DXT1 565 opaque", Dxt(1, blue565 + red565 + U32(0xFFFFFFFF), 9), {0, 0, 0, 255}},
        {"DXT1 565 opaque (GTA III)", Dxt(1, blue565 + red565 + U32(0xFFFFFFFF), 8), {0, 0, 0, 255}},
        // DXT3: 4-bit alpha per pixel, then a colour block.
        {"DXT3", Dxt(3, std::string(8, '\x88') + red565 + blue565 + U32(0), 8), {255, 0, 0, 0x88}},
        // DXT5: two alpha end values and 3-bit indices, then a colour block.
        {"DXT5",
         Dxt(5, std::string("\xC8\x64", 2) + std::string(6, '\0') + green565 + U16(0) + U32(0), 9),
         {0, 255, 0, 200}},
        {"DXT5 second alpha",
         Dxt(5, std::string("\xC8\x64", 2) + std::string("\x49\x92\x24\x49\x92\x24", 6) + green565 + U16(0) + U32(0),
             9),
         {0, 255, 0, 100}},
    };
    for (const DecodeCase& c : cases) {
        std::string bytes = DictionaryBytes({c.texture});
        EntryContent content = Read(bytes);
        ASSERT_EQ(content.dictionary.textures.size(), 1u) << c.what;
        RgbaImage image = DecodeTexture(Bytes(bytes), content.dictionary.textures[0]);
        EXPECT_EQ(image.width, c.texture.width) << c.what;
        ASSERT_GE(image.pixels.size(), c.expected.size()) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(image.pixels.begin(),
                                            image.pixels.begin() + static_cast<long>(c.expected.size())),
                  c.expected)
            << c.what;
    }
    std::string otherBits = DictionaryBytes({Texture(0x1501, 1, 1, "abcd", 32)});
    EXPECT_EQ(FormatName(Read(otherBits).dictionary.textures.at(0)), "8888");
}

// The names that show and the preview give the raster formats.
TEST(TextureDecoding, EachFormatHasItsName)
{
    for (auto [format, name] : std::vector<std::pair<std::uint32_t, std::string>>{{0x0100, "1555"},
                                                                                  {0x0200, "565"},
                                                                                  {0x0300, "4444"},
                                                                                  {0x0400, "LUM8"},
                                                                                  {0x0500, "8888"},
                                                                                  {0x0600, "888"},
                                                                                  {0x0A00, "555"},
                                                                                  {0x0700, "0x700"},
                                                                                  {0x2500, "PAL8 (8888)"},
                                                                                  {0x4600, "PAL4 (888)"}}) {
        TextureInfo texture;
        texture.rasterFormat = format;
        EXPECT_EQ(FormatName(texture), name) << std::hex << format;
    }
}

TEST(TextureDecoding, AnUndecodableTextureSaysWhy)
{
    NativeTexture shortLevel = Texture(0x0500, 4, 4, std::string(60, '\0'), 32);  // 64 bytes needed
    NativeTexture xbox = Texture(0x0500, 1, 1, "abcd", 32);
    xbox.platform = 5;
    NativeTexture unknownFormat = Texture(0x0700, 1, 1, "abcd", 32);
    NativeTexture shortDxt = Dxt(5, std::string(8, '\0'), 9);   // a DXT5 block is 16 bytes
    NativeTexture shortDxt3 = Dxt(3, std::string(8, '\0'), 8);  // so is a DXT3 block
    shortDxt3.tail = std::string(8, '\x55');                    // bytes that are no part of the level
    NativeTexture shortDxt1 = Dxt(1, std::string(7, '\0'), 9);  // a DXT1 block is 8
    NativeTexture badIndex = Texture(0x4500, 1, 1, "\x40", 4);
    badIndex.palette = std::string(32 * 4, '\0');
    badIndex.levels = {"\x40\x40"};
    struct Case {
        NativeTexture texture;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{shortLevel, "en demandent 64"},
                                           {xbox, "plate-forme 5"},
                                           {unknownFormat, "Format de pixels inconnu"},
                                           {shortDxt, "en demandent 16"},
                                           {shortDxt3, "fait 8 octets ; ses dimensions et son format en demandent 16"},
                                           {shortDxt1, "en demandent 8"},
                                           {badIndex, "couleur 64"}}) {
        std::string bytes = DictionaryBytes({c.texture});
        EntryContent content = Read(bytes);
        try {
            DecodeTexture(Bytes(bytes), content.dictionary.textures.at(0));
            ADD_FAILURE() << c.message;
        } catch (const ContentError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

// Textures of other platforms than the PC are named as such, never taken for damaged entries.
TEST(TextureDictionary, OtherPlatformsAreNamedAndTheirTexturesNotRead)
{
    std::string ps2 = Section(0x16,
                              Section(0x01, U16(2) + U16(6), StampIII) + Ps2NativeBytes("road", "roadm") +
                                  Ps2NativeBytes("kerb", "") + Section(0x03, "", StampIII),
                              StampIII);
    NativeTexture xbox = Texture(0x0500, 1, 1, "abcd", 32);
    xbox.platform = 5;
    xbox.name = "sky";
    struct Case {
        std::string bytes;
        std::uint32_t platform;
        std::string firstName;
        const char* line;
        const char* problem;
    };
    for (const Case& c :
         std::vector<Case>{{ps2, platform::PlayStation2, "road", "Plate-forme : PlayStation 2 (textures non lues)",
                            "Texture PlayStation 2 non lue (plate-forme PS2)"},
                           {DictionaryBytes({xbox}), platform::Xbox, "sky", "Plate-forme : Xbox (textures non lues)",
                            "Texture Xbox non lue (plate-forme 5)"}}) {
        EntryContent content = Read(c.bytes);
        EXPECT_EQ(content.dictionary.platform, c.platform);
        ASSERT_FALSE(content.dictionary.textures.empty());
        EXPECT_EQ(content.dictionary.textures[0].name, c.firstName);
        EXPECT_THAT(content.dictionary.textures[0].problem, HasSubstr(c.problem));
        EXPECT_THAT(Summary(content), ::testing::Contains(c.line));
        EXPECT_THROW(DecodeTexture(Bytes(c.bytes), content.dictionary.textures[0]), ContentError);
    }
    EntryContent both = Read(ps2);
    EXPECT_EQ(both.dictionary.textures[1].name, "kerb");
    EXPECT_EQ(both.dictionary.textures[0].mask, "roadm");
    EXPECT_THAT(Summary(Read(DictionaryBytes({Texture(0x0500, 1, 1, "abcd", 32)}))),
                ::testing::Contains("Plate-forme : Direct3D 9"));
}

// Direct3D 9's "compressed" flag (bit 3 of the compression byte) with DXT2 and DXT4: the colours
// were multiplied by the alpha, which decoding undoes.
TEST(TextureDecoding, PremultipliedDxtIsDecodedNotTakenForAnotherFormat)
{
    auto premultiplied = [](int kind, const std::string& block, std::uint32_t rasterFormat) {
        NativeTexture texture = Dxt(kind, block, 9);
        texture.rasterFormat = rasterFormat;
        texture.compression = 0x09;  // alpha, compressed
        return texture;
    };
    const std::string red16 = U16(16 << 11), green32 = U16(32 << 5);  // 132 and 130 once expanded
    std::vector<DecodeCase> cases = {
        {"DXT2", premultiplied(2, std::string(8, '\x88') + red16 + U16(0) + U32(0), 0x0300), {247, 0, 0, 136}},
        {"DXT4",
         premultiplied(4, std::string("\xC8\x64", 2) + std::string(6, '\0') + green32 + U16(0) + U32(0), 0x0400),
         {0, 165, 0, 200}},
    };
    for (const DecodeCase& c : cases) {
        std::string bytes = DictionaryBytes({c.texture});
        EntryContent content = Read(bytes);
        EXPECT_EQ(FormatName(content.dictionary.textures.at(0)), c.what);
        RgbaImage image = DecodeTexture(Bytes(bytes), content.dictionary.textures[0]);
        ASSERT_EQ(image.pixels.size(), 64u) << c.what;
        for (int pixel = 0; pixel < 16; ++pixel)
            EXPECT_EQ(std::vector<std::uint8_t>(image.pixels.begin() + pixel * 4, image.pixels.begin() + pixel * 4 + 4),
                      c.expected)
                << c.what << " pixel " << pixel;
    }
    // Compressed, in a Direct3D format that is no DXT: refused, never decoded as something else.
    NativeTexture unknown = premultiplied(1, std::string(8, '\0'), 0x0300);
    unknown.alphaOrFourCc = 0x31495441;  // "ATI1"
    std::string bytes = DictionaryBytes({unknown});
    try {
        DecodeTexture(Bytes(bytes), Read(bytes).dictionary.textures.at(0));
        ADD_FAILURE() << "decoded";
    } catch (const ContentError& error) {
        EXPECT_THAT(error.what(), HasSubstr("format Direct3D inconnu (0x31495441)"));
    }
}

// Whole pictures of several rows and sides that differ, so that a wrong row stride shows.
TEST(TextureDecoding, SeveralRowsAndNonSquareSizes)
{
    auto pixel = [](int x, int y) {
        return std::vector<std::uint8_t>{std::uint8_t(x * 40), std::uint8_t(y * 50), 7, 255};
    };
    std::string argb3x2;
    std::vector<std::uint8_t> expected3x2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::vector<std::uint8_t> p = pixel(x, y);
            argb3x2 += std::string{char(p[2]), char(p[1]), char(p[0]), char(p[3])};
            expected3x2.insert(expected3x2.end(), p.begin(), p.end());
        }
    // 565 of 2x3: red, green, blue, white, black, red.
    const std::vector<std::uint16_t> colours = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF800};
    std::string level565;
    for (std::uint16_t colour : colours)
        level565 += U16(colour);
    std::vector<std::uint8_t> expected565 = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0, 255, 255,
                                             255, 255, 255, 255, 0, 0,   0, 255, 255, 0, 0,   255};
    // A 4-bit palette of 3x2, two indices a byte: each row is two bytes, the last half unused.
    std::string palette4(32 * 4, '\0');
    for (int i = 0; i < 6; ++i)
        palette4.replace(static_cast<std::size_t>(i) * 4, 4,
                         std::string{char(i * 10), char(i * 20), char(i * 30), char(255)});
    NativeTexture pal4 = Texture(0x4500, 3, 2, std::string("\x10\x02\x43\x05", 4), 4);
    pal4.palette = palette4;
    std::vector<std::uint8_t> expectedPal4;
    for (int index : {0, 1, 2, 3, 4, 5})
        expectedPal4.insert(expectedPal4.end(),
                            {std::uint8_t(index * 10), std::uint8_t(index * 20), std::uint8_t(index * 30), 255});
    // DXT1 of 8x4 (two blocks across) and 4x8 (two down): the first block red, the second blue.
    const std::string red = U16(0xF800) + U16(0xF800) + U32(0), blue = U16(0x001F) + U16(0x001F) + U32(0);
    auto dxtExpected = [](int width, int height, bool acrossFirst) {
        std::vector<std::uint8_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool first = acrossFirst ? x < 4 : y < 4;
                out.insert(out.end(), {std::uint8_t(first ? 255 : 0), 0, std::uint8_t(first ? 0 : 255), 255});
            }
        return out;
    };
    NativeTexture wide = Texture(0x0200, 8, 4, red + blue);
    wide.alphaOrFourCc = 0x31545844;
    NativeTexture tall = Texture(0x0200, 4, 8, red + blue);
    tall.alphaOrFourCc = 0x31545844;
    // 5x5 DXT1: four blocks, the picture cut inside the last ones.
    NativeTexture odd = Texture(0x0200, 5, 5, red + blue + blue + red);
    odd.alphaOrFourCc = 0x31545844;
    std::vector<std::uint8_t> expectedOdd;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            bool isRed = (x < 4) == (y < 4);
            expectedOdd.insert(expectedOdd.end(),
                               {std::uint8_t(isRed ? 255 : 0), 0, std::uint8_t(isRed ? 0 : 255), 255});
        }
    std::vector<DecodeCase> cases = {
        {"8888 3x2", Texture(0x0500, 3, 2, argb3x2, 32), expected3x2},
        {"565 2x3", Texture(0x0200, 2, 3, level565), expected565},
        {"PAL4 3x2", pal4, expectedPal4},
        {"DXT1 8x4", wide, dxtExpected(8, 4, true)},
        {"DXT1 4x8", tall, dxtExpected(4, 8, false)},
        {"DXT1 5x5", odd, expectedOdd},
    };
    for (const DecodeCase& c : cases) {
        std::string bytes = DictionaryBytes({c.texture});
        TextureInfo texture = Read(bytes).dictionary.textures.at(0);
        RgbaImage image = DecodeTexture(Bytes(bytes), texture);
        EXPECT_EQ(image.width, c.texture.width) << c.what;
        EXPECT_EQ(image.height, c.texture.height) << c.what;
        EXPECT_EQ(image.pixels, c.expected) << c.what;
    }
}

// A thumbnail is the mean of the blocks it stands for, decoded without the whole picture.
TEST(TextureDecoding, AReducedPictureAveragesItsBlocks)
{
    // 16x8 in 8888: columns alternate 0 and 200 in red, rows alternate 0 and 100 in green.
    std::string level;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            level += std::string{char(9), char(y % 2 ? 100 : 0), char(x % 2 ? 200 : 0), char(255)};
    std::string bytes = DictionaryBytes({Texture(0x0500, 16, 8, level, 32)});
    TextureInfo texture = Read(bytes).dictionary.textures.at(0);
    RgbaImage small = DecodeTextureReduced(Bytes(bytes), texture, 4);
    EXPECT_EQ(small.width, 4);
    EXPECT_EQ(small.height, 2);
    ASSERT_EQ(small.pixels.size(), 32u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::vector<std::uint8_t>(small.pixels.begin() + i * 4, small.pixels.begin() + i * 4 + 4),
                  (std::vector<std::uint8_t>{100, 50, 9, 255}))
            << i;
    EXPECT_EQ(DecodeTextureReduced(Bytes(bytes), texture, 16).pixels, DecodeTexture(Bytes(bytes), texture).pixels);
}

TEST(TextureDecoding, PngReadsBackAsTheDecodedPixels)
{
    RgbaImage image{3, 2, {}};
    for (int i = 0; i < 24; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(i * 11));
    std::vector<std::uint8_t> png = EncodePng(image);
    // The file ends with its IEND chunk: no bytes of the buffer it was written into follow.
    const std::string iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    ASSERT_GE(png.size(), iend.size());
    EXPECT_EQ(std::string(png.end() - 12, png.end()), iend);
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size()));
    read.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(pixels, image.pixels);
}

}  // namespace
}  // namespace dunvik
