#include "texture.h"

#include "content_error.h"

#include <png.h>
#include <squish.h>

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

}  // namespace

RgbaImage DecodeTexture(std::span<const std::uint8_t> bytes, const TextureInfo& texture)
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
    // Every format needs a known amount of level data per pixel, checked before the image is made,
    // so that its size is bounded by the entry's.
    std::uint64_t needed = 0;
    if (texture.dxt == 1 || texture.dxt == 3 || texture.dxt == 5)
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

    RgbaImage image;
    image.width = texture.width;
    image.height = texture.height;
    image.pixels.resize(pixels * 4);
    std::uint8_t* out = image.pixels.data();
    if (texture.dxt != 0) {
        int flag = texture.dxt == 1 ? squish::kDxt1 : texture.dxt == 3 ? squish::kDxt3 : squish::kDxt5;
        squish::DecompressImage(out, texture.width, texture.height, level, flag);
    } else if (texture.paletteEntries != 0) {
        const std::uint8_t* palette = bytes.data() + texture.paletteStart;
        // A 4-bit palette's indices come one to a byte when the level holds a byte per pixel,
        // otherwise two to a byte, the first pixel in the low half.
        bool packed = texture.paletteEntries == 32 && texture.levelSize < pixels;
        std::uint64_t stride = packed ? (width + 1) / 2 : width;
        for (std::uint64_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < width; ++x) {
                unsigned index = packed ? (level[y * stride + x / 2] >> (x % 2 * 4)) & 15 : level[y * stride + x];
                if (index >= texture.paletteEntries)
                    throw ContentError("Un pixel désigne la couleur " + std::to_string(index) +
                                       " d'une palette qui en a " + std::to_string(texture.paletteEntries) + ".");
                const std::uint8_t* colour = palette + index * 4;
                Put(out + (y * width + x) * 4, colour[0], colour[1], colour[2], colour[3]);
            }
    } else {
        std::uint64_t step = static_cast<std::uint64_t>(BytesPerPixel(format));
        for (std::uint64_t i = 0; i < pixels; ++i)
            DecodePixel(format, level + i * step, out + i * 4);
    }
    return image;
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Written once into a buffer of the largest size libpng may need.
    std::vector<std::uint8_t> bytes(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = bytes.size();
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
        throw ContentError("Écriture de l'image PNG impossible.");
    bytes.resize(size);
    return bytes;
}

void WritePng(const std::string& path, const RgbaImage& image, const std::vector<FileIdentity>& forbidden)
{
    std::vector<std::uint8_t> bytes = EncodePng(image);
    bool existed = StatusOfName(path).exists;
    File output = File::CreateOutput(path, forbidden);
    try {
        output.Write(bytes.data(), bytes.size());
        output.Close();
    } catch (...) {
        // A picture cut short must not pass for a whole one; a file that was there before is the user's.
        if (!existed)
            DeleteFile(path);
        throw;
    }
}

}  // namespace dunvik
