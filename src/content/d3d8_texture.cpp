// Direct3D 8, the PC platform of GTA III and Vice City: the field after the raster format says
// whether the texture has alpha; the compression byte is the DXT number (0 for none).
#include "texture_platforms.h"

namespace dunvik {
namespace {

void ReadFields(TextureInfo& texture)
{
    texture.hasAlpha = texture.alphaOrFourCc != 0;
    texture.dxt = texture.compression;
}

std::uint32_t AlphaField(const Raster& raster) { return raster.hasAlpha ? 1 : 0; }

std::uint8_t Compression(const Raster& raster)
{
    switch (raster.format) {
    case TextureFormat::Dxt1: return 1;
    case TextureFormat::Dxt3: return 3;
    case TextureFormat::Dxt5: return 5;
    default: return 0;
    }
}

}  // namespace

const TexturePlatform Direct3D8Platform{platform::Direct3D8, "Direct3D 8", ReadFields, AlphaField, Compression};

}  // namespace dunvik
