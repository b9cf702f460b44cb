#include "texture.h"

#include "content_error.h"

#include <png.h>
#include <squish.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>

namespace dunvik {
namespace {

std::uint8_t Expand5(unsigned value) { return static_cast<std::uint8_t>(value << 3 | value >> 2); }
std::uint8_t Expand6(unsigned value) { return static_cast<std::uint8_t>(value << 2 | value >> 4); }
std::uint8_t Expand4(unsigned value) { return static_cast<std::uint8_t>(value * 17); }

void Put(std::uint8_t* pixel, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// One pixel of a direct format, from its little-endian bytes as Direct3D lays them out.
void DecodePixel(std::uint32_t format, const std::uint8_t* in, std::uint8_t* out)
{
    unsigned v = static_cast<unsigned>(in[0] | in[1] << 8);
    switch (format) {
    case 0x0100: Put(out, Expand5(v >> 10 & 31), Expand5(v >> 5 & 31), Expand5(v & 31), v & 0x8000 ? 255 : 0); break;
    case 0x0A00: Put(out, Expand5(v >> 10 & 31), Expand5(v >> 5 & 31), Expand5(v & 31), 255); break;
    case 0x0200: Put(out, Expand5(v >> 11 & 31), Expand6(v >> 5 & 63), Expand5(v & 31), 255); break;
    case 0x0300: Put(out, Expand4(v >> 8 & 15), Expand4(v >> 4 & 15), Expand4(v & 15), Expand4(v >> 12 & 15)); break;
    case 0x0400: Put(out, in[0], in[0], in[0], 255); break;
    case 0x0500: Put(out, in[2], in[1], in[0], in[3]); break;
    case 0x0600: Put(out, in[2], in[1], in[0], 255); break;
    }
}

int BytesPerPixel(std::uint32_t format)
{
    switch (format) {
    case 0x0100:
    case 0x0200:
    case 0x0300:
    case 0x0A00: return 2;
    case 0x0400: return 1;
    case 0x0500:
    case 0x0600: return 4;
    default: return 0;
    }
}

void RequireLevelHolds(const TextureInfo& texture, std::uint64_t needed)
{
    if (texture.levelSize < needed)
        throw ContentError("Le premier niveau de la texture fait " + std::to_string(texture.levelSize) +
                           " octets ; ses dimensions et son format en demandent " + std::to_string(needed) + ".");
}

// DXT2 and DXT4 are DXT3 and DXT5 whose colours were multiplied by their alpha.
void UndoPremultipliedAlpha(std::uint8_t* pixel)
{
    unsigned alpha = pixel[3];
    for (int channel = 0; channel < 3; ++channel)
        pixel[channel] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, pixel[channel] * 255u / alpha));
}

// Rows decoded together: a DXT block's height, or as many as make about 256 KiB.
int StripRows(const TextureInfo& texture)
{
    if (texture.dxt != 0)
        return 4;
    return std::clamp(262144 / (texture.width * 4), 1, texture.height);
}

}  // namespace

void DecodeTextureRows(std::span<const std::uint8_t> bytes, const TextureInfo& texture, const RowSink& sink)
{
    if (!texture.problem.empty())
        throw ContentError(texture.problem);
    if (texture.levelStart + texture.levelSize > bytes.size() ||
        texture.paletteStart + texture.paletteEntries * 4 > bytes.size())
        throw ContentError("Les données de la texture dépassent la fin de l'entrée.");
    const std::uint64_t width = static_cast<std::uint64_t>(texture.width);
    const std::uint64_t height = static_cast<std::uint64_t>(texture.height);
    const std::uint64_t pixels = width * height;
    const std::uint8_t* level = bytes.data() + texture.levelStart;
    const std::uint32_t format = texture.rasterFormat & 0x0F00;
    // Every format needs a known amount of level data per pixel, checked before anything is decoded.
    std::uint64_t needed = 0;
    if (texture.dxt >= 1 && texture.dxt <= 5)
        needed = (width + 3) / 4 * ((height + 3) / 4) * (texture.dxt == 1 ? 8 : 16);
    else if (texture.dxt != 0)
        throw ContentError("Compression DXT" + std::to_string(texture.dxt) + " inconnue.");
    else if (texture.paletteEntries == 256)
        needed = pixels;
    else if (texture.paletteEntries == 32)
        needed = (width + 1) / 2 * height;
    else if (BytesPerPixel(format) != 0)
        needed = pixels * static_cast<std::uint64_t>(BytesPerPixel(format));
    else
        throw ContentError("Format de pixels inconnu (" + FormatName(texture) + ").");
    RequireLevelHolds(texture, needed);

    const int stripRows = StripRows(texture);
    std::vector<std::uint8_t> strip(width * 4 * static_cast<std::uint64_t>(stripRows));
    const bool opaque = !DrawnWithAlpha(texture);
    for (std::uint64_t top = 0; top < height; top += static_cast<std::uint64_t>(stripRows)) {
        const std::uint64_t rows = std::min<std::uint64_t>(static_cast<std::uint64_t>(stripRows), height - top);
        if (texture.dxt != 0) {
            // One block at a time: libsquish's whole-image calls start a parallel region per texture.
            const int flag = texture.dxt == 1 ? squish::kDxt1 : texture.dxt <= 3 ? squish::kDxt3 : squish::kDxt5;
            const std::uint64_t blockBytes = texture.dxt == 1 ? 8 : 16;
            const std::uint64_t blocksAcross = (width + 3) / 4;
            const std::uint8_t* blockRow = level + top / 4 * blocksAcross * blockBytes;
            std::uint8_t block[64];
            for (std::uint64_t bx = 0; bx < blocksAcross; ++bx) {
                squish::Decompress(block, blockRow + bx * blockBytes, flag);
                for (std::uint64_t y = 0; y < rows; ++y)
                    for (std::uint64_t x = bx * 4; x < std::min(width, bx * 4 + 4); ++x) {
                        std::uint8_t* out = strip.data() + (y * width + x) * 4;
                        std::memcpy(out, block + (y * 4 + x - bx * 4) * 4, 4);
                        if (texture.dxt == 2 || texture.dxt == 4)
                            UndoPremultipliedAlpha(out);
                        if (opaque)
                            out[3] = 255;
                    }
            }
        } else if (texture.paletteEntries != 0) {
            const std::uint8_t* palette = bytes.data() + texture.paletteStart;
            // A 4-bit palette's indices come one to a byte when the level holds a byte per pixel,
            // otherwise two to a byte, the first pixel in the low half.
            bool packed = texture.paletteEntries == 32 && texture.levelSize < pixels;
            std::uint64_t stride = packed ? (width + 1) / 2 : width;
            for (std::uint64_t y = 0; y < rows; ++y)
                for (std::uint64_t x = 0; x < width; ++x) {
                    const std::uint8_t* row = level + (top + y) * stride;
                    unsigned index = packed ? (row[x / 2] >> (x % 2 * 4)) & 15 : row[x];
                    if (index >= texture.paletteEntries)
                        throw ContentError("Un pixel désigne la couleur " + std::to_string(index) +
                                           " d'une palette qui en a " + std::to_string(texture.paletteEntries) + ".");
                    const std::uint8_t* colour = palette + index * 4;
                    Put(strip.data() + (y * width + x) * 4, colour[0], colour[1], colour[2], colour[3]);
                }
        } else {
            std::uint64_t step = static_cast<std::uint64_t>(BytesPerPixel(format));
            for (std::uint64_t i = 0; i < rows * width; ++i)
                DecodePixel(format, level + (top * width + i) * step, strip.data() + i * 4);
        }
        sink(static_cast<int>(top), static_cast<int>(rows), strip.data());
    }
}

RgbaImage DecodeTexture(std::span<const std::uint8_t> bytes, const TextureInfo& texture)
{
    RgbaImage image;
    image.width = texture.width;
    image.height = texture.height;
    DecodeTextureRows(bytes, texture, [&](int firstRow, int rows, const std::uint8_t* pixels) {
        if (image.pixels.empty())
            image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
        std::memcpy(image.pixels.data() +
                        static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(image.width) * 4,
                    pixels, static_cast<std::size_t>(rows) * static_cast<std::size_t>(image.width) * 4);
    });
    return image;
}

RgbaImage DecodeTextureReduced(std::span<const std::uint8_t> bytes, const TextureInfo& texture, int side)
{
    const int longest = std::max(texture.width, texture.height);
    if (longest <= side)
        return DecodeTexture(bytes, texture);
    RgbaImage image;
    image.width = std::max(1, static_cast<int>(std::int64_t{texture.width} * side / longest));
    image.height = std::max(1, static_cast<int>(std::int64_t{texture.height} * side / longest));
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    std::vector<std::uint64_t> counts(sums.size() / 4);
    std::vector<int> column(static_cast<std::size_t>(texture.width));
    for (int x = 0; x < texture.width; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * image.width / texture.width);
    DecodeTextureRows(bytes, texture, [&](int firstRow, int rows, const std::uint8_t* pixels) {
        for (int y = 0; y < rows; ++y) {
            std::size_t outRow = static_cast<std::size_t>(std::int64_t{firstRow + y} * image.height / texture.height);
            for (int x = 0; x < texture.width; ++x) {
                std::size_t out = outRow * static_cast<std::size_t>(image.width) +
                                  static_cast<std::size_t>(column[static_cast<std::size_t>(x)]);
                const std::uint8_t* in =
                    pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture.width) +
                              static_cast<std::size_t>(x)) *
                                 4;
                for (int channel = 0; channel < 4; ++channel)
                    sums[out * 4 + static_cast<std::size_t>(channel)] += in[channel];
                ++counts[out];
            }
        }
    });
    image.pixels.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(sums[i] / std::max<std::uint64_t>(1, counts[i / 4]));
    return image;
}

namespace {

// libpng's writer, a few rows at a time. Its errors come back by longjmp into the method that
// called it, whose frame holds nothing to destroy, and leave it as a ContentError; the bytes it
// makes wait in `pending` until the caller takes them, so that no C++ exception crosses libpng.
class PngWriter {
public:
    PngWriter(int width, int height)
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngWriter::Error, &PngWriter::Warning);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
        if (!info_) {
            png_destroy_write_struct(&png_, nullptr);
            throw ContentError("Écriture de l'image PNG impossible : mémoire insuffisante.");
        }
        Start(width, height);
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void Rows(const std::uint8_t* pixels, int rows, int width)
    {
        if (setjmp(png_jmpbuf(png_)))
            Fail();
        for (int y = 0; y < rows; ++y)
            png_write_row(png_, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    }
    void End()
    {
        if (setjmp(png_jmpbuf(png_)))
            Fail();
        png_write_end(png_, nullptr);
    }
    // The bytes made since the last call.
    std::vector<std::uint8_t> TakeBytes() { return std::exchange(pending_, {}); }
    std::size_t PendingBytes() const { return pending_.size(); }

private:
    void Start(int width, int height)
    {
        if (setjmp(png_jmpbuf(png_)))
            Fail();
        png_set_write_fn(png_, this, &PngWriter::Append, nullptr);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png_, info_);
    }
    static void Append(png_structp png, png_bytep data, png_size_t length)
    {
        auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
        self->pending_.insert(self->pending_.end(), data, data + length);
    }
    // libpng's own texts are English and never shown: its errors only end the write.
    static void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void Warning(png_structp, png_const_charp) {}
    [[noreturn]] static void Fail() { throw ContentError("Écriture de l'image PNG impossible."); }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<std::uint8_t> pending_;
};

// Writes what `write` produces beside `path` and puts it there once whole: a picture cut short never
// passes for a whole one, and a file that was there before stays as it was.
void WriteOutput(const std::string& path, const std::vector<FileIdentity>& forbidden,
                 const std::function<void(File&)>& write)
{
    OutputFile output(path, forbidden);
    write(output.Data());
    output.Commit();
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const RgbaImage& image)
{
    PngWriter writer(image.width, image.height);
    writer.Rows(image.pixels.data(), image.height, image.width);
    writer.End();
    return writer.TakeBytes();
}

void WriteTexturePng(const std::string& path, std::span<const std::uint8_t> bytes, const TextureInfo& texture,
                     const std::vector<FileIdentity>& forbidden)
{
    // Refused before the file is made when the texture cannot be decoded.
    if (!texture.problem.empty())
        throw ContentError(texture.problem);
    WriteOutput(path, forbidden, [&](File& output) {
        PngWriter writer(texture.width, texture.height);
        auto flush = [&] {
            std::vector<std::uint8_t> chunk = writer.TakeBytes();
            output.Write(chunk.data(), chunk.size());
        };
        DecodeTextureRows(bytes, texture, [&](int, int rows, const std::uint8_t* pixels) {
            writer.Rows(pixels, rows, texture.width);
            // Written 64 KiB at a time or more: a write per strip would be a system call per four rows.
            if (writer.PendingBytes() >= 65536)
                flush();
        });
        writer.End();
        flush();
    });
}

}  // namespace dunvik
