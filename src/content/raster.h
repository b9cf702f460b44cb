#pragma once
#include "renderware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// The pixel formats this program writes.
enum class TextureFormat { Dxt1, Dxt3, Dxt5, C8888, C888, C565, C1555, C4444, Pal8, Pal4 };

// "dxt1", "8888", "pal8", … as the command line names them (ASCII case ignored).
std::optional<TextureFormat> ParseTextureFormat(std::string_view text);
// "DXT1", "8888", "PAL8", …
std::string TextureFormatName(TextureFormat format);
// The written format of a texture read from a dictionary, when this program writes it.
std::optional<TextureFormat> WritableFormat(const TextureInfo& texture);
bool IsDxt(TextureFormat format);
bool IsPalette(TextureFormat format);

// Raster format bits of a texture native.
namespace raster {
constexpr std::uint32_t Format1555 = 0x0100;
constexpr std::uint32_t Format565 = 0x0200;
constexpr std::uint32_t Format4444 = 0x0300;
constexpr std::uint32_t Format8888 = 0x0500;
constexpr std::uint32_t Format888 = 0x0600;
constexpr std::uint32_t Pal8 = 0x2000;
constexpr std::uint32_t Pal4 = 0x4000;
constexpr std::uint32_t Mipmaps = 0x8000;
constexpr std::uint32_t PixelBits = 0x0F00;
}  // namespace raster

// A texture that owns its pixels: the levels from the largest down, each in `format`'s layout
// (DXT blocks; Direct3D's little-endian pixels; a byte per index for palettes), and the palette of
// RGBA entries (256 for PAL8; 32, 16 of them used, for PAL4).
struct Raster {
    std::string name;  // Windows-1252, at most 31 bytes
    std::string mask;
    std::uint32_t filterFlags = 0x1106;  // linear between mipmaps, wrapping both ways
    TextureFormat format = TextureFormat::C8888;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> palette;
    std::vector<std::vector<std::uint8_t>> levels;

    // The raster format field: the pixel bits, the palette bits, and the mipmap bit.
    std::uint32_t RasterFormat() const;
    int Depth() const;
};

}  // namespace dunvik
