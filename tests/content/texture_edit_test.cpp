// Writing textures: PNG in, the encoders, the texture native and dictionary writers, and the
// dictionary's changes, checked by reading back with the readers.
#include "support/content_fixtures.h"

#include "content/dictionary_edit.h"
#include "content/entry_content.h"
#include "content/raster.h"
#include "content/rw_writer.h"
#include "content/texture.h"
#include "content/texture_encoder.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using namespace test;

// A picture of `width` x `height` whose pixel (x, y) is `colour(x, y)`.
template <typename Colour>
RgbaImage Picture(int width, int height, Colour colour)
{
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<std::uint8_t, 4> pixel = colour(x, y);
            image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
        }
    return image;
}

double Psnr(const RgbaImage& a, const RgbaImage& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    double mse = sum / double(a.pixels.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A new dictionary as the games' PC releases write them.
DictionaryEdit NewDictionary(Game game)
{
    return DictionaryEdit::New(game,
                               game == Game::SA   ? StampSA
                               : game == Game::VC ? StampVC
                                                  : StampIII,
                               game == Game::SA ? platform::Direct3D9 : platform::Direct3D8);
}

// The picture through the encoder, a dictionary and the decoder.
RgbaImage RoundTrip(const RgbaImage& image, TextureFormat format, std::uint32_t platformId, TextureInfo* read = nullptr)
{
    DictionaryEdit dictionary = NewDictionary(platformId == platform::Direct3D9 ? Game::SA : Game::VC);
    TextureChoice choice;
    choice.format = format;
    dictionary.Put("pic", ReadPng(EncodePng(image)), choice);
    std::vector<std::uint8_t> bytes = dictionary.Bytes();
    TextureDictionary read_back = ReadTextureDictionary(bytes);
    EXPECT_EQ(read_back.textures.size(), 1u);
    if (read)
        *read = read_back.textures.at(0);
    return DecodeTexture(bytes, read_back.textures.at(0));
}

// Values each format holds exactly: a channel of `bits` bits widened to 8 by repeating its high
// bits, as Direct3D does.
std::uint8_t OnGrid(int value, int bits)
{
    unsigned level = static_cast<unsigned>(value) % (1u << bits);
    unsigned wide = level << (8 - bits);
    for (int shift = bits; shift < 8; shift += bits)
        wide |= level << (8 - bits) >> shift;
    return static_cast<std::uint8_t>(wide);
}

TEST(TextureEncoding, LosslessFormatsRoundTripExactly)
{
    struct Case {
        TextureFormat format;
        RgbaImage image;
        int depth = 0;
        std::uint32_t direct3D9 = 0;  // the Direct3D format field of San Andreas
    };
    // Non-square, several rows, every pixel different: a wrong stride or channel order shows.
    std::vector<Case> cases = {
        {TextureFormat::C8888,
         Picture(16, 8,
                 [](int x, int y) {
                     return std::array<std::uint8_t, 4>{std::uint8_t(x * 16), std::uint8_t(y * 32), std::uint8_t(x ^ y),
                                                        std::uint8_t(255 - x - y)};
                 }),
         32, 21},
        {TextureFormat::C888,
         Picture(8, 16,
                 [](int x, int y) {
                     return std::array<std::uint8_t, 4>{std::uint8_t(x * 30), std::uint8_t(y * 16), std::uint8_t(x + y),
                                                        255};
                 }),
         32, 22},
        {TextureFormat::C565,
         Picture(8, 4,
                 [](int x, int y) {
                     return std::array<std::uint8_t, 4>{OnGrid(x * 4 + y, 5), OnGrid(x * 8 + y, 6),
                                                        OnGrid(y * 8 + x, 5), 255};
                 }),
         16, 23},
        {TextureFormat::C1555,
         Picture(4, 8,
                 [](int x, int y) {
                     return std::array<std::uint8_t, 4>{OnGrid(x * 8 + y, 5), OnGrid(y * 4 + x, 5), OnGrid(x + y, 5),
                                                        std::uint8_t((x + y) % 2 ? 255 : 0)};
                 }),
         16, 25},
        {TextureFormat::C4444,
         Picture(16, 4,
                 [](int x, int y) {
                     return std::array<std::uint8_t, 4>{OnGrid(x, 4), OnGrid(y * 4, 4), OnGrid(x + y, 4),
                                                        OnGrid(15 - x, 4)};
                 }),
         16, 26},
    };
    for (std::uint32_t platformId : {platform::Direct3D8, platform::Direct3D9})
        for (const Case& c : cases) {
            TextureInfo read;
            RgbaImage back = RoundTrip(c.image, c.format, platformId, &read);
            EXPECT_EQ(back.width, c.image.width);
            EXPECT_EQ(back.height, c.image.height);
            EXPECT_EQ(back.pixels, c.image.pixels) << TextureFormatName(c.format) << " on " << platformId;
            EXPECT_EQ(FormatName(read), TextureFormatName(c.format));
            EXPECT_EQ(read.platform, platformId);
            EXPECT_EQ(read.depth, c.depth) << TextureFormatName(c.format);
            if (platformId == platform::Direct3D9)
                EXPECT_EQ(read.alphaOrFourCc, c.direct3D9) << TextureFormatName(c.format);
        }
}

// The smaller levels of a palette texture take the nearest colours of the first level's palette,
// which has no more colours than the format holds.
TEST(TextureEncoding, PaletteLevelsTakeTheNearestColoursOfThePalette)
{
    // Four colours in quarters: each level keeps them, until the last level mixes them.
    RgbaImage image = Picture(8, 8, [](int x, int y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x < 4 ? 250 : 10), std::uint8_t(y < 4 ? 240 : 20), 60, 255};
    });
    for (TextureFormat format : {TextureFormat::Pal4, TextureFormat::Pal8}) {
        Raster raster = EncodeRaster(image, format, true);
        ASSERT_EQ(raster.levels.size(), 4u);
        std::size_t colours = format == TextureFormat::Pal4 ? 16 : 256;
        for (const std::vector<std::uint8_t>& level : raster.levels)
            for (std::uint8_t index : level)
                EXPECT_LT(index, colours);
        // The 2x2 level: the four colours, each where its quarter was.
        const std::vector<std::uint8_t>& small = raster.levels[2];
        ASSERT_EQ(small.size(), 4u);
        auto colour = [&](std::uint8_t index) {
            return std::vector<std::uint8_t>(raster.palette.begin() + index * 4,
                                             raster.palette.begin() + index * 4 + 4);
        };
        EXPECT_EQ(colour(small[0]), (std::vector<std::uint8_t>{250, 240, 60, 255}));
        EXPECT_EQ(colour(small[1]), (std::vector<std::uint8_t>{10, 240, 60, 255}));
        EXPECT_EQ(colour(small[2]), (std::vector<std::uint8_t>{250, 20, 60, 255}));
        EXPECT_EQ(colour(small[3]), (std::vector<std::uint8_t>{10, 20, 60, 255}));
    }
}

TEST(TextureEncoding, CompressedAndPaletteFormatsStayWithinTheirError)
{
    // A smooth picture with a smooth alpha, 64x32.
    RgbaImage image = Picture(64, 32, [](int x, int y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 4), std::uint8_t(y * 8), std::uint8_t(128 + x - y),
                                           std::uint8_t(255 - x * 2)};
    });
    RgbaImage opaque = image;
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4)
        opaque.pixels[i] = 255;
    struct Case {
        TextureFormat format;
        const RgbaImage& image;
        double least;  // dB
    };
    for (const Case& c : std::vector<Case>{{TextureFormat::Dxt1, opaque, 35},
                                           {TextureFormat::Dxt3, image, 32},
                                           {TextureFormat::Dxt5, image, 35},
                                           {TextureFormat::Pal8, image, 33},
                                           {TextureFormat::Pal4, opaque, 22}})
        for (std::uint32_t platformId : {platform::Direct3D8, platform::Direct3D9}) {
            TextureInfo read;
            RgbaImage back = RoundTrip(c.image, c.format, platformId, &read);
            EXPECT_GE(Psnr(back, c.image), c.least) << TextureFormatName(c.format) << " on " << platformId;
            // Direct3D 9's flags: bit 0 alpha, bit 3 compressed; Direct3D 8's byte: the DXT number.
            bool alpha = &c.image == &image;
            std::uint8_t flags = static_cast<std::uint8_t>((alpha ? 1 : 0) | (IsDxt(c.format) ? 8 : 0));
            if (platformId == platform::Direct3D9)
                EXPECT_EQ(read.compression, flags) << TextureFormatName(c.format);
            EXPECT_EQ(read.hasAlpha, alpha) << TextureFormatName(c.format) << " on " << platformId;
            EXPECT_THAT(FormatName(read), HasSubstr(TextureFormatName(c.format)));
        }
}

TEST(TextureEncoding, AnOpaqueDxt1IsWrittenAs565AndOneWithAlphaAs1555)
{
    RgbaImage holes = Picture(8, 8, [](int x, int) {
        return std::array<std::uint8_t, 4>{200, 10, 10, std::uint8_t(x < 4 ? 255 : 0)};
    });
    TextureInfo read;
    RgbaImage back = RoundTrip(holes, TextureFormat::Dxt1, platform::Direct3D9, &read);
    EXPECT_EQ(read.rasterFormat & 0x0F00, 0x0100u);
    EXPECT_TRUE(read.hasAlpha);
    EXPECT_EQ(back.pixels[4 * 7 + 3], 0);  // a transparent pixel stays transparent
    RgbaImage solid = Picture(8, 8, [](int, int) { return std::array<std::uint8_t, 4>{1, 2, 3, 255}; });
    RoundTrip(solid, TextureFormat::Dxt1, platform::Direct3D8, &read);
    EXPECT_EQ(read.rasterFormat & 0x0F00, 0x0200u);
    EXPECT_FALSE(read.hasAlpha);
}

TEST(TextureEncoding, MipmapsGoDownToOnePixelByBoxMeans)
{
    // 4x2: the first 2x2 block averages to (100, 50, 0, 255), the second to (0, 0, 200, 255).
    RgbaImage image = Picture(4, 2, [](int x, int y) {
        bool left = x < 2;
        std::uint8_t r = left ? std::uint8_t((x + y) % 2 ? 200 : 0) : 0;
        return std::array<std::uint8_t, 4>{r, std::uint8_t(left ? 50 : 0), std::uint8_t(left ? 0 : 200), 255};
    });
    Raster raster = EncodeRaster(image, TextureFormat::C8888, true);
    ASSERT_EQ(raster.levels.size(), 3u);                                                        // 4x2, 2x1, 1x1
    EXPECT_EQ(raster.levels[1], (std::vector<std::uint8_t>{0, 50, 100, 255, 200, 0, 0, 255}));  // BGRA
    EXPECT_EQ(raster.levels[2], (std::vector<std::uint8_t>{100, 25, 50, 255}));
    EXPECT_EQ(raster.RasterFormat(), 0x8500u);
    EXPECT_EQ(EncodeRaster(image, TextureFormat::C8888, false).levels.size(), 1u);
    // DXT levels of fewer than 4 pixels a side are whole blocks.
    Raster dxt = EncodeRaster(Picture(8, 4,
                                      [](int, int) {
                                          return std::array<std::uint8_t, 4>{9, 9, 9, 255};
                                      }),
                              TextureFormat::Dxt1, true);
    ASSERT_EQ(dxt.levels.size(), 4u);
    EXPECT_EQ(dxt.levels[0].size(), 16u);
    EXPECT_EQ(dxt.levels[3].size(), 8u);
}

TEST(TextureEncoding, AutoPicksByTheGamesTable)
{
    RgbaImage opaque = Picture(4, 4, [](int, int) { return std::array<std::uint8_t, 4>{1, 2, 3, 255}; });
    RgbaImage mask = Picture(4, 4, [](int x, int) {
        return std::array<std::uint8_t, 4>{1, 2, 3, std::uint8_t(x % 2 ? 255 : 0)};
    });
    RgbaImage smooth = Picture(8, 4, [](int x, int y) {
        return std::array<std::uint8_t, 4>{1, 2, 3, std::uint8_t((y * 8 + x) * 8)};
    });
    for (Game game : {Game::III, Game::VC, Game::SA}) {
        EXPECT_EQ(AutoFormat(game, opaque), TextureFormat::Dxt1);
        EXPECT_EQ(AutoFormat(game, mask), TextureFormat::Dxt3);
        EXPECT_EQ(AutoFormat(game, smooth), game == Game::SA ? TextureFormat::Dxt5 : TextureFormat::Dxt3);
    }
}

std::vector<std::uint8_t> WrittenPng(png_uint_32 format, int width, int height, const void* pixels,
                                     const void* colormap = nullptr, int colours = 0)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    png.colormap_entries = static_cast<png_uint_32>(colours);
    std::vector<std::uint8_t> bytes(1 << 16);
    png_alloc_size_t size = bytes.size();
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, colormap));
    bytes.resize(size);
    return bytes;
}

// An 8-bit RGB picture whose colour `key` is transparent, as a tRNS chunk says.
std::vector<std::uint8_t> KeyedRgbPng(int width, int height, const std::uint8_t* rgb, png_color_16 key)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

TEST(PngReading, EveryKindBecomesRgba)
{
    const std::uint8_t grey[] = {0, 100, 200, 255, 7, 9};                                              // 3x2
    const std::uint8_t greyAlpha[] = {10, 0, 20, 128, 30, 255, 40, 64};                                // 2x2
    const std::uint16_t deep[] = {257 * 10, 257 * 20, 257 * 30, 65535, 0, 257 * 2, 257 * 4, 257 * 6};  // 2x1 RGBA
    const std::uint8_t indices[] = {0, 1, 1, 0};
    const std::uint8_t palette[] = {255, 0, 0, 0, 255, 0};
    const std::uint8_t keyed[] = {1, 2, 3, 4, 5, 6};                     // 2x1 RGB, the first pixel the key
    const std::uint8_t clearPalette[] = {255, 0, 0, 0, 0, 255, 0, 255};  // the first colour clear: a tRNS chunk
    struct Case {
        const char* what;
        std::vector<std::uint8_t> png;
        int width;
        std::vector<std::uint8_t> expected;
    };
    std::vector<Case> cases = {
        {"grey", WrittenPng(PNG_FORMAT_GRAY, 3, 2, grey), 3, {0,   0,   0,   255, 100, 100, 100, 255,
                                                              200, 200, 200, 255, 255, 255, 255, 255,
                                                              7,   7,   7,   255, 9,   9,   9,   255}},
        {"grey and alpha",
         WrittenPng(PNG_FORMAT_GA, 2, 2, greyAlpha),
         2,
         {10, 10, 10, 0, 20, 20, 20, 128, 30, 30, 30, 255, 40, 40, 40, 64}},
        {"16 bits", WrittenPng(PNG_FORMAT_LINEAR_RGB_ALPHA, 2, 1, deep), 2, {}},
        {"palette",
         WrittenPng(PNG_FORMAT_RGB_COLORMAP, 2, 2, indices, palette, 2),
         2,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255}},
        {"colour key", KeyedRgbPng(2, 1, keyed, png_color_16{0, 1, 2, 3, 0}), 2, {1, 2, 3, 0, 4, 5, 6, 255}},
        {"palette with transparency",
         WrittenPng(PNG_FORMAT_RGBA_COLORMAP, 2, 2, indices, clearPalette, 2),
         2,
         {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RgbaImage image = ReadPng(c.png);
        EXPECT_EQ(image.width, c.width) << c.what;
        if (!c.expected.empty())
            EXPECT_EQ(image.pixels, c.expected) << c.what;
        else
            EXPECT_EQ(image.pixels.size(), 8u) << c.what;
    }
}

TEST(PngReading, WhatIsNoWholePngIsRefusedInFrench)
{
    std::vector<std::uint8_t> png = EncodePng(Picture(16, 16, [](int x, int y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 16), std::uint8_t(y * 16), 0, 255};
    }));
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    std::vector<std::uint8_t> damaged = png;
    damaged[png.size() / 2] ^= 0x55;  // inside the image data: its CRC no longer matches
    std::vector<std::uint8_t> headerCut(png.begin(), png.begin() + 30);  // inside the IHDR chunk
    std::vector<std::uint8_t> huge = png;
    huge[16] = 0x00, huge[17] = 0x01;  // width 65536 + 16
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::string text = "hello, not a picture";
    for (const Case& c : std::vector<Case>{{{text.begin(), text.end()}, "Ce fichier n'est pas une image PNG."},
                                           {{}, "Ce fichier n'est pas une image PNG."},
                                           {cut, "L'image PNG est coupée ou abîmée."},
                                           {headerCut, "L'image PNG est coupée ou abîmée."},
                                           {damaged, "L'image PNG est coupée ou abîmée."},
                                           {huge, "pixels de côté"}}) {
        try {
            ReadPng(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const ContentError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(RenderWareWriter, SizesAreComputedFromTheInsideOut)
{
    RwSectionWriter inner(rw::Struct, StampSA);
    inner.U32(7).U16(8).U8(9);
    RwSectionWriter outer(rw::Texture, StampSA);
    outer.Child(std::move(inner));
    std::string kept = Section(rw::String, "abcd", StampSA);
    outer.WrittenChild(Bytes(kept)).Child(RwSectionWriter(rw::Extension, StampSA));
    std::vector<std::uint8_t> bytes = outer.Bytes();
    std::string expected = Section(rw::Texture,
                                   Section(rw::Struct, U32(7) + U16(8) + std::string(1, '\x09'), StampSA) + kept +
                                       Section(rw::Extension, "", StampSA),
                                   StampSA);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_THROW(RwSectionWriter(rw::Struct, StampSA).Name(std::string(32, 'a'), 32), ContentError);
}

RgbaImage Solid(int width, int height, std::uint8_t red, std::uint8_t alpha = 255)
{
    return Picture(width, height, [&](int, int) { return std::array<std::uint8_t, 4>{red, 0, 0, alpha}; });
}

TEST(DictionaryEditing, ANewDictionaryHasItsVersionAndPlatform)
{
    for (Game game : {Game::III, Game::VC, Game::SA}) {
        DictionaryEdit dictionary = NewDictionary(game);
        EXPECT_FALSE(dictionary.Put("wall", Solid(4, 4, 9), {}));
        std::vector<std::uint8_t> bytes = dictionary.Bytes();
        EntryContent content = ReadContent(bytes);
        EXPECT_EQ(content.type, ContentType::TextureDictionary);
        EXPECT_EQ(content.stamp.game, game);
        EXPECT_EQ(content.dictionary.platform, game == Game::SA ? platform::Direct3D9 : platform::Direct3D8);
        ASSERT_EQ(content.dictionary.textures.size(), 1u);
        const TextureInfo& wall = content.dictionary.textures[0];
        EXPECT_EQ(wall.name, "wall");
        EXPECT_EQ(wall.mask, "");
        EXPECT_EQ(FormatName(wall), "DXT1");  // auto, opaque
        EXPECT_EQ(wall.mipmaps, 3);
    }
    EXPECT_THROW(DictionaryEdit::New(Game::SA, StampSA, platform::PlayStation2), ContentError);
    for (std::uint32_t stamp : {StampIII, StampVC, StampSA})
        EXPECT_EQ(EncodeStamp(DecodeStamp(stamp).version), stamp);
}

// From library 3.6 on the dictionary's struct holds a 16-bit count and the device; before, a 32-bit
// count.
TEST(DictionaryEditing, TheCountIsWrittenAsTheLibraryOfTheStampHasIt)
{
    for (auto [stamp, header] : {std::pair{0x1800FFFFu, std::string("\x01\x00\x02\x00", 4)},
                                 {0x1405FFFFu, std::string("\x01\x00\x00\x00", 4)}}) {
        DictionaryEdit dictionary = DictionaryEdit::New(Game::SA, stamp, platform::Direct3D9);
        dictionary.Put("wall", Solid(4, 4, 9), {});
        std::vector<std::uint8_t> bytes = dictionary.Bytes();
        ASSERT_GE(bytes.size(), 28u);
        EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 28), header) << std::hex << stamp;
        EXPECT_EQ(ReadContent(bytes).dictionary.textures.size(), 1u) << std::hex << stamp;
    }
}

// A texture that cannot be read (of another platform) has no format to keep.
TEST(DictionaryEditing, ATextureThatCannotBeReadHasNoFormatToKeep)
{
    TextureInfo texture;
    texture.dxt = 1;
    EXPECT_EQ(WritableFormat(texture), TextureFormat::Dxt1);
    texture.problem = "Texture de la plate-forme 5 : seules les textures PC (8 et 9) sont lues.";
    EXPECT_EQ(WritableFormat(texture), std::nullopt);
}

TEST(DictionaryEditing, AReplacedTextureKeepsItsPlaceNameMaskFormatAndMipmaps)
{
    NativeTexture first;
    first.name = "Wheel";
    first.mask = "wheelm";
    first.rasterFormat = 0x0500;
    first.width = first.height = 2;
    first.levels = {std::string(16, '\x11')};
    NativeTexture second = first;
    second.name = "body";
    second.mask = "";
    std::string original = DictionaryBytes({first, second}, StampVC);
    DictionaryEdit dictionary = DictionaryEdit::Open(Bytes(original));
    EXPECT_TRUE(dictionary.Put("WHEEL", Solid(8, 4, 200), {}));
    EXPECT_FALSE(dictionary.Put("tyre", Solid(4, 4, 100, 0), {}));
    std::vector<std::uint8_t> bytes = dictionary.Bytes();
    EntryContent content = ReadContent(bytes);
    EXPECT_EQ(content.stamp.stamp, StampVC);
    EXPECT_EQ(content.dictionary.platform, platform::Direct3D9);  // its own, not Vice City's
    ASSERT_EQ(content.dictionary.textures.size(), 3u);
    const TextureInfo& wheel = content.dictionary.textures[0];
    EXPECT_EQ(wheel.name, "Wheel");
    EXPECT_EQ(wheel.mask, "wheelm");
    EXPECT_EQ(FormatName(wheel), "8888");
    EXPECT_EQ(wheel.mipmaps, 1);
    EXPECT_EQ(wheel.width, 8);
    EXPECT_EQ(DecodeTexture(bytes, wheel).pixels, Solid(8, 4, 200).pixels);
    // The texture left alone is written back byte for byte.
    const TextureInfo& body = content.dictionary.textures[1];
    std::string bodyBefore = NativeBytes(second, StampVC);
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(body.section.start),
                          bytes.begin() + static_cast<long>(body.section.start + body.section.size)),
              bodyBefore);
    const TextureInfo& tyre = content.dictionary.textures[2];
    EXPECT_EQ(FormatName(tyre), "DXT3");  // auto, with alpha, Vice City
    EXPECT_GT(tyre.mipmaps, 1);
    // Every written format is kept by a replace, DXT3 and the palettes included, though `auto` would
    // take DXT1 for the opaque picture.
    for (TextureFormat format : {TextureFormat::Dxt3, TextureFormat::Dxt5, TextureFormat::Pal8, TextureFormat::C1555}) {
        TextureChoice told;
        told.format = format;
        dictionary.Put("tyre", Solid(4, 4, 100, 0), told);
        dictionary.Put("tyre", Solid(4, 4, 50), {});
        EXPECT_THAT(FormatName(ReadTextureDictionary(dictionary.Bytes()).textures[2]),
                    HasSubstr(TextureFormatName(format)));
    }
    // Told otherwise, the replaced texture takes the format and the mipmaps it is told.
    TextureChoice choice;
    choice.format = TextureFormat::C565;
    choice.mipmaps = true;
    EXPECT_TRUE(dictionary.Put("wheel", Solid(8, 4, 8), choice));
    TextureInfo told = ReadTextureDictionary(dictionary.Bytes()).textures[0];
    EXPECT_EQ(FormatName(told), "565");
    EXPECT_EQ(told.mipmaps, 4);
    EXPECT_EQ(told.mask, "wheelm");
}

TEST(DictionaryEditing, RemoveAndRename)
{
    DictionaryEdit dictionary = NewDictionary(Game::SA);
    for (const char* name : {"a", "b", "c"})
        dictionary.Put(name, Solid(4, 4, 1), {});
    dictionary.Rename("B", "bee");
    EXPECT_EQ(dictionary.Names(), (std::vector<std::string>{"a", "bee", "c"}));
    EXPECT_EQ(ReadTextureDictionary(dictionary.Bytes()).textures[1].name, "bee");
    dictionary.Rename("bee", "BEE");  // its own name in another case
    EXPECT_THROW(dictionary.Rename("a", "c"), ContentError);
    EXPECT_THROW(dictionary.Rename("zzz", "y"), ContentError);
    EXPECT_THROW(dictionary.Rename("a", std::string(32, 'n')), ContentError);
    EXPECT_THROW(dictionary.Remove({"a", "missing"}), ContentError);
    EXPECT_EQ(dictionary.Names().size(), 3u);  // all or none
    dictionary.Remove({"A", "c"});
    EXPECT_EQ(dictionary.Names(), (std::vector<std::string>{"BEE"}));
    EXPECT_EQ(ReadTextureDictionary(dictionary.Bytes()).textures.size(), 1u);
}

TEST(DictionaryEditing, RefusesWhatItCannotWrite)
{
    DictionaryEdit dictionary = NewDictionary(Game::III);
    EXPECT_THROW(dictionary.Put(std::string(32, 'x'), Solid(4, 4, 1), {}), ContentError);
    EXPECT_NO_THROW(dictionary.Put(std::string(31, 'x'), Solid(4, 4, 1), {}));
    EXPECT_THROW(dictionary.Put("", Solid(4, 4, 1), {}), ContentError);
    try {
        dictionary.Put("odd", Solid(6, 4, 1), {});
        ADD_FAILURE();
    } catch (const ContentError& error) {
        EXPECT_THAT(error.what(), HasSubstr("puissances de deux"));
    }
    TextureChoice resize;
    resize.resize = true;
    dictionary.Put("odd", Solid(6, 3, 1), resize);
    TextureInfo odd = ReadTextureDictionary(dictionary.Bytes()).textures.back();
    EXPECT_EQ(odd.width, 8);
    EXPECT_EQ(odd.height, 4);
    NativeTexture xbox;
    xbox.platform = 5;
    xbox.levels = {"abcd"};
    std::string other = DictionaryBytes({xbox});
    EXPECT_THROW(DictionaryEdit::Open(Bytes(other)), ContentError);
}

}  // namespace
}  // namespace dunvik
