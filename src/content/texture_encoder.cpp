#include "texture_encoder.h"

#include "content_error.h"

#include <libimagequant.h>
#include <png.h>
#include <squish.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <set>

namespace dunvik {
namespace {

// The largest side read: the games' textures are far smaller, and a larger one would only make a
// hostile file take memory.
constexpr png_uint_32 LargestSide = 8192;

// libpng's reader. Its errors come back by longjmp into the method that called it, whose frame holds
// nothing to destroy, and leave it as a ContentError; no C++ exception crosses libpng.
class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes) : bytes_(bytes)
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngReader::Error, &PngReader::Warning);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
        if (!info_) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw ContentError("Lecture de l'image PNG impossible : mémoire insuffisante.");
        }
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the header and sets the conversions to 8-bit RGBA; returns false on a libpng error.
    bool Start(png_uint_32& width, png_uint_32& height)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_set_read_fn(png_, this, &PngReader::Read);
        png_set_user_limits(png_, LargestSide, LargestSide);
        png_set_chunk_malloc_max(png_, 16 << 20);
        png_read_info(png_, info_);
        width = png_get_image_width(png_, info_);
        height = png_get_image_height(png_, info_);
        png_set_expand(png_);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(png_);
        png_set_gray_to_rgb(png_);
        png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return png_get_rowbytes(png_, info_) == width * 4;
    }
    bool Rows(png_bytepp rows)
    {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_read_image(png_, rows);
        png_read_end(png_, nullptr);
        return true;
    }

private:
    static void Read(png_structp png, png_bytep data, png_size_t length)
    {
        auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
        if (length > self->bytes_.size() - self->position_)
            png_error(png, "cut short");
        std::memcpy(data, self->bytes_.data() + self->position_, length);
        self->position_ += length;
    }
    // libpng's own texts are English and never shown: its errors only end the read.
    static void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void Warning(png_structp, png_const_charp) {}

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

std::uint8_t Mean(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return static_cast<std::uint8_t>((a + b + c + d + 2) / 4);
}

// The next level: each pixel the mean of the two by two (or two, along a side of 1) above it.
RgbaImage Halved(const RgbaImage& image)
{
    RgbaImage half;
    half.width = std::max(1, image.width / 2);
    half.height = std::max(1, image.height / 2);
    half.pixels.resize(static_cast<std::size_t>(half.width) * static_cast<std::size_t>(half.height) * 4);
    auto at = [&](int x, int y) {
        x = std::min(x, image.width - 1);
        y = std::min(y, image.height - 1);
        return image.pixels.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    };
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            int x0 = x * 2, y0 = y * 2;
            int x1 = image.width > 1 ? x0 + 1 : x0, y1 = image.height > 1 ? y0 + 1 : y0;
            std::uint8_t* out =
                half.pixels.data() +
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(half.width) + static_cast<std::size_t>(x)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = Mean(at(x0, y0)[c], at(x1, y0)[c], at(x0, y1)[c], at(x1, y1)[c]);
        }
    return half;
}

// The squared error of a compressed block against the pixels it stands for (those in `mask`).
long BlockError(const std::uint8_t* pixels, int mask, const std::uint8_t* compressed, int flags)
{
    std::array<std::uint8_t, 64> decoded{};
    squish::Decompress(decoded.data(), compressed, flags);
    long error = 0;
    for (int i = 0; i < 64; ++i)
        if (mask & (1 << (i / 4))) {
            long d = long(pixels[i]) - long(decoded[static_cast<std::size_t>(i)]);
            error += d * d;
        }
    return error;
}

// Above this mean squared error of a pixel's channels (about 12 levels off), a block is fitted again
// by the cluster fit: 64 pictures of 256x256 then take 0.6 times what ImageMagick takes, 1.7 dB
// better (bench/texture_put_bench.py).
constexpr long RangeFitErrorLimit = 160;

std::vector<std::uint8_t> EncodeDxt(const RgbaImage& image, TextureFormat format, bool withAlpha)
{
    const int kind = format == TextureFormat::Dxt1   ? squish::kDxt1
                     : format == TextureFormat::Dxt3 ? squish::kDxt3
                                                     : squish::kDxt5;
    const int blockBytes = format == TextureFormat::Dxt1 ? 8 : 16;
    const int across = (image.width + 3) / 4, down = (image.height + 3) / 4;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(across) * static_cast<std::size_t>(down) *
                                  static_cast<std::size_t>(blockBytes));
    std::array<std::uint8_t, 64> block{};
    std::array<std::uint8_t, 16> clustered{};
    // One block at a time: libsquish's whole-image call opens a parallel region of spinning threads.
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            int mask = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    int px = bx * 4 + x, py = by * 4 + y;
                    std::uint8_t* pixel = block.data() + (y * 4 + x) * 4;
                    if (px < image.width && py < image.height) {
                        std::memcpy(pixel,
                                    image.pixels.data() +
                                        (static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) +
                                         static_cast<std::size_t>(px)) *
                                            4,
                                    4);
                        // An opaque DXT1 never takes libsquish's transparent colour.
                        if (!withAlpha)
                            pixel[3] = 255;
                        mask |= 1 << (y * 4 + x);
                    }
                }
            std::uint8_t* target = out.data() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(across) +
                                                 static_cast<std::size_t>(bx)) *
                                                    static_cast<std::size_t>(blockBytes);
            // The range fit first, which is fast; a block it fits badly takes libsquish's cluster
            // fit, its quality fit, when that does better: the quality where it tells, the time of
            // the range fit elsewhere.
            squish::CompressMasked(block.data(), mask, target, kind | squish::kColourRangeFit);
            long rangeError = BlockError(block.data(), mask, target, kind);
            if (rangeError > RangeFitErrorLimit * 4 * std::popcount(static_cast<unsigned>(mask))) {
                squish::CompressMasked(block.data(), mask, clustered.data(), kind | squish::kColourClusterFit);
                if (BlockError(block.data(), mask, clustered.data(), kind) < rangeError)
                    std::memcpy(target, clustered.data(), static_cast<std::size_t>(blockBytes));
            }
        }
    return out;
}

unsigned Bits(std::uint8_t value, int bits) { return (value * ((1u << bits) - 1) + 127) / 255; }

// Direct3D's little-endian pixels of the direct formats.
std::vector<std::uint8_t> EncodeDirect(const RgbaImage& image, TextureFormat format)
{
    std::vector<std::uint8_t> out;
    std::size_t pixels = image.pixels.size() / 4;
    out.reserve(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 4;
        unsigned v = 0;
        switch (format) {
        case TextureFormat::C8888: out.insert(out.end(), {p[2], p[1], p[0], p[3]}); continue;
        case TextureFormat::C888: out.insert(out.end(), {p[2], p[1], p[0], 255}); continue;
        case TextureFormat::C565: v = Bits(p[0], 5) << 11 | Bits(p[1], 6) << 5 | Bits(p[2], 5); break;
        case TextureFormat::C1555:
            v = (p[3] >= 128 ? 0x8000u : 0u) | Bits(p[0], 5) << 10 | Bits(p[1], 5) << 5 | Bits(p[2], 5);
            break;
        case TextureFormat::C4444:
            v = Bits(p[3], 4) << 12 | Bits(p[0], 4) << 8 | Bits(p[1], 4) << 4 | Bits(p[2], 4);
            break;
        default: break;
        }
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// The palette's colour nearest each pixel, a byte per pixel.
std::vector<std::uint8_t> MapToPalette(const RgbaImage& image, const std::vector<std::uint8_t>& palette, int colours)
{
    std::vector<std::uint8_t> out(image.pixels.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 4;
        int best = 0;
        long bestDistance = LONG_MAX;
        for (int c = 0; c < colours; ++c) {
            long distance = 0;
            for (int k = 0; k < 4; ++k) {
                long d = long(p[k]) - long(palette[static_cast<std::size_t>(c * 4 + k)]);
                distance += d * d;
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
        out[i] = static_cast<std::uint8_t>(best);
    }
    return out;
}

struct QuantAttr {
    liq_attr* attr = liq_attr_create();
    ~QuantAttr()
    {
        if (attr)
            liq_attr_destroy(attr);
    }
};
struct QuantImage {
    liq_image* image = nullptr;
    ~QuantImage()
    {
        if (image)
            liq_image_destroy(image);
    }
};
struct QuantResult {
    liq_result* result = nullptr;
    ~QuantResult()
    {
        if (result)
            liq_result_destroy(result);
    }
};

// The first level's palette through libimagequant (its remapping of that level included); the
// smaller levels take the nearest colours of the same palette.
void EncodePalette(const std::vector<RgbaImage>& levels, Raster& raster)
{
    const int colours = raster.format == TextureFormat::Pal8 ? 256 : 16;
    const RgbaImage& first = levels[0];
    QuantAttr attr;
    QuantImage image;
    QuantResult result;
    if (!attr.attr || liq_set_max_colors(attr.attr, colours) != LIQ_OK)
        throw ContentError("Réduction des couleurs impossible : mémoire insuffisante.");
    image.image = liq_image_create_rgba(attr.attr, first.pixels.data(), first.width, first.height, 0);
    if (!image.image || liq_image_quantize(image.image, attr.attr, &result.result) != LIQ_OK)
        throw ContentError("Réduction des couleurs impossible.");
    std::vector<std::uint8_t> indices(first.pixels.size() / 4);
    if (liq_write_remapped_image(result.result, image.image, indices.data(), indices.size()) != LIQ_OK)
        throw ContentError("Réduction des couleurs impossible.");
    const liq_palette* palette = liq_get_palette(result.result);
    // On the PC a 4-bit palette is stored with 32 entries, as the reader expects.
    raster.palette.assign(colours == 256 ? 256 * 4 : 32 * 4, 0);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& colour = palette->entries[i];
        std::uint8_t* entry = raster.palette.data() + i * 4;
        entry[0] = colour.r;
        entry[1] = colour.g;
        entry[2] = colour.b;
        entry[3] = colour.a;
    }
    raster.levels.push_back(std::move(indices));
    for (std::size_t level = 1; level < levels.size(); ++level)
        raster.levels.push_back(MapToPalette(levels[level], raster.palette, static_cast<int>(palette->count)));
}

int NearestPowerOfTwo(int side)
{
    int lower = 1;
    while (lower * 2 <= side)
        lower *= 2;
    return side - lower < lower * 2 - side ? lower : lower * 2;
}

}  // namespace

RgbaImage ReadPng(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw ContentError("Ce fichier n'est pas une image PNG.");
    // The header's sides (big-endian, after the signature and the IHDR chunk's length and type),
    // told in words before libpng refuses them.
    auto side = [&](std::size_t at) {
        return bytes.size() < at + 4 ? 0u
                                     : png_uint_32{bytes[at]} << 24 | png_uint_32{bytes[at + 1]} << 16 |
                                           png_uint_32{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    if (side(16) > LargestSide || side(20) > LargestSide)
        throw ContentError("L'image fait " + std::to_string(side(16)) + "x" + std::to_string(side(20)) +
                           " pixels : une texture a au plus " + std::to_string(LargestSide) + " pixels de côté.");
    PngReader reader(bytes);
    png_uint_32 width = 0, height = 0;
    if (!reader.Start(width, height))
        throw ContentError("L'image PNG est coupée ou abîmée.");
    RgbaImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(std::size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.pixels.data() + std::size_t{y} * width * 4;
    if (!reader.Rows(rows.data()))
        throw ContentError("L'image PNG est coupée ou abîmée.");
    return image;
}

bool IsOpaque(const RgbaImage& image)
{
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return false;
    return true;
}

TextureFormat AutoFormat(Game game, const RgbaImage& image)
{
    if (IsOpaque(image))
        return TextureFormat::Dxt1;
    if (game == Game::SA) {
        std::set<std::uint8_t> alphas;
        for (std::size_t i = 3; i < image.pixels.size() && alphas.size() <= 16; i += 4)
            alphas.insert(image.pixels[i]);
        if (alphas.size() > 16)
            return TextureFormat::Dxt5;
    }
    return TextureFormat::Dxt3;
}

bool IsPowerOfTwo(int side) { return side > 0 && (side & (side - 1)) == 0; }

RgbaImage ResizeToPowersOfTwo(const RgbaImage& image)
{
    RgbaImage resized;
    resized.width = NearestPowerOfTwo(image.width);
    resized.height = NearestPowerOfTwo(image.height);
    resized.pixels.resize(static_cast<std::size_t>(resized.width) * static_cast<std::size_t>(resized.height) * 4);
    constexpr int AlphaChannel = 3;
    if (!stbir_resize_uint8_srgb(image.pixels.data(), image.width, image.height, 0, resized.pixels.data(),
                                 resized.width, resized.height, 0, 4, AlphaChannel, 0))
        throw ContentError("Mise à l'échelle de l'image impossible.");
    return resized;
}

Raster EncodeRaster(const RgbaImage& image, TextureFormat format, bool mipmaps)
{
    Raster raster;
    raster.format = format;
    raster.width = image.width;
    raster.height = image.height;
    raster.hasAlpha = !IsOpaque(image) && format != TextureFormat::C565 && format != TextureFormat::C888;
    raster.filterFlags = mipmaps ? 0x1106 : 0x1102;
    std::vector<RgbaImage> levels{image};
    while (mipmaps && (levels.back().width > 1 || levels.back().height > 1))
        levels.push_back(Halved(levels.back()));
    if (IsPalette(format)) {
        EncodePalette(levels, raster);
        return raster;
    }
    for (const RgbaImage& level : levels)
        raster.levels.push_back(IsDxt(format) ? EncodeDxt(level, format, raster.hasAlpha)
                                              : EncodeDirect(level, format));
    return raster;
}

}  // namespace dunvik
