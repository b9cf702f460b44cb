#include "texture_platforms.h"

#include "content_error.h"

namespace dunvik {
namespace {

// Named so that their dictionaries are told for what they are; their textures are not read.
const TexturePlatform XboxPlatform{platform::Xbox, "Xbox", nullptr, nullptr, nullptr};
const TexturePlatform PlayStation2Platform{platform::PlayStation2, "PlayStation 2", nullptr, nullptr, nullptr};

const TexturePlatform* const Platforms[] = {&Direct3D8Platform, &Direct3D9Platform, &XboxPlatform,
                                            &PlayStation2Platform};

}  // namespace

const TexturePlatform* FindTexturePlatform(std::uint32_t id)
{
    for (const TexturePlatform* row : Platforms)
        if (row->id == id)
            return row;
    return nullptr;
}

std::string PlatformName(std::uint32_t id)
{
    const TexturePlatform* row = FindTexturePlatform(id);
    return row ? row->name : "d'une plate-forme inconnue";
}

bool IsPcPlatform(std::uint32_t id)
{
    const TexturePlatform* row = FindTexturePlatform(id);
    return row && row->readFormatFields;
}

RwSectionWriter WriteTextureNative(const Raster& raster, std::uint32_t platformId, std::uint32_t stamp)
{
    const TexturePlatform* row = FindTexturePlatform(platformId);
    if (!row || !row->alphaOrFourCc)
        throw ContentError("Les textures " + PlatformName(platformId) + " ne peuvent pas être écrites.");
    // The PC struct: platform, filter, the two names, the raster's header, the palette, then each
    // level as its size and its bytes.
    RwSectionWriter data(rw::Struct, stamp);
    data.U32(platformId).U32(raster.filterFlags).Name(raster.name, 32).Name(raster.mask, 32);
    data.U32(raster.RasterFormat()).U32(row->alphaOrFourCc(raster));
    data.U16(static_cast<std::uint16_t>(raster.width)).U16(static_cast<std::uint16_t>(raster.height));
    constexpr std::uint8_t TextureRasterType = 4;
    data.U8(static_cast<std::uint8_t>(raster.Depth()))
        .U8(static_cast<std::uint8_t>(raster.levels.size()))
        .U8(TextureRasterType)
        .U8(row->compression(raster));
    data.Data(raster.palette);
    for (const std::vector<std::uint8_t>& level : raster.levels)
        data.U32(static_cast<std::uint32_t>(level.size())).Data(level);
    RwSectionWriter native(rw::TextureNative, stamp);
    native.Child(std::move(data)).Child(RwSectionWriter(rw::Extension, stamp));
    return native;
}

}  // namespace dunvik
