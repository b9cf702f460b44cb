#pragma once
#include "byte_reader.h"
#include "raster.h"
#include "renderware.h"
#include "rw_writer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace dunvik {

// The texture platforms a dictionary may be made for, one row each. The PC rows read and write the
// fields in which Direct3D 8 and 9 differ (after the raster format: the alpha or Direct3D format
// field, and the compression byte); their pixels are Direct3D's on both. The other rows are only
// named.
struct TexturePlatform {
    std::uint32_t id;
    const char* name;
    // Sets `hasAlpha`, `dxt` and `problem` from the fields read into `alphaOrFourCc` and `compression`.
    void (*readFormatFields)(TextureInfo& texture);
    // The two fields for `raster`.
    std::uint32_t (*alphaOrFourCc)(const Raster& raster);
    std::uint8_t (*compression)(const Raster& raster);
};

// The row of the platform, or none.
const TexturePlatform* FindTexturePlatform(std::uint32_t id);

// A texture native section for `raster` on a PC platform, with the dictionary's stamp.
RwSectionWriter WriteTextureNative(const Raster& raster, std::uint32_t platform, std::uint32_t stamp);

// The rows of Direct3D 8 and 9, each in its own file.
extern const TexturePlatform Direct3D8Platform;
extern const TexturePlatform Direct3D9Platform;

}  // namespace dunvik
