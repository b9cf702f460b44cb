// Direct3D 9, the PC platform of San Andreas: the field after the raster format is the Direct3D
// format (a FourCC for DXT); the compression byte holds flags, bit 0 alpha and bit 3 "compressed".
#include "texture_platforms.h"

#include <cstdio>

namespace dunvik {
namespace {

constexpr std::uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
           static_cast<std::uint32_t>(d) << 24;
}

constexpr std::uint8_t AlphaFlag = 0x01;
constexpr std::uint8_t CompressedFlag = 0x08;

// Direct3D's numbers for the formats written.
constexpr std::uint32_t A8R8G8B8 = 21, X8R8G8B8 = 22, R5G6B5 = 23, A1R5G5B5 = 25, A4R4G4B4 = 26, P8 = 41;

void ReadFields(TextureInfo& texture)
{
    texture.hasAlpha = (texture.compression & AlphaFlag) != 0;
    for (int kind = 1; kind <= 5; ++kind)
        if (texture.alphaOrFourCc == FourCc('D', 'X', 'T', static_cast<char>('0' + kind)))
            texture.dxt = kind;
    if ((texture.compression & CompressedFlag) && texture.dxt == 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", texture.alphaOrFourCc);
        texture.problem = std::string("Texture compressée d'un format Direct3D inconnu (") + hex + ").";
    }
}

std::uint32_t Direct3DFormat(const Raster& raster)
{
    switch (raster.format) {
    case TextureFormat::Dxt1: return FourCc('D', 'X', 'T', '1');
    case TextureFormat::Dxt3: return FourCc('D', 'X', 'T', '3');
    case TextureFormat::Dxt5: return FourCc('D', 'X', 'T', '5');
    case TextureFormat::C8888: return A8R8G8B8;
    case TextureFormat::C888: return X8R8G8B8;
    case TextureFormat::C565: return R5G6B5;
    case TextureFormat::C1555: return A1R5G5B5;
    case TextureFormat::C4444: return A4R4G4B4;
    case TextureFormat::Pal8:
    case TextureFormat::Pal4: return P8;
    }
    return A8R8G8B8;
}

std::uint8_t Flags(const Raster& raster)
{
    return static_cast<std::uint8_t>((raster.hasAlpha ? AlphaFlag : 0) | (IsDxt(raster.format) ? CompressedFlag : 0));
}

}  // namespace

const TexturePlatform Direct3D9Platform{platform::Direct3D9, "Direct3D 9", ReadFields, Direct3DFormat, Flags};

}  // namespace dunvik
