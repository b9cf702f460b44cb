#pragma once
#include "raster.h"
#include "renderware.h"
#include "texture.h"

#include <cstdint>
#include <span>

namespace dunvik {

// The picture a PNG file holds, as 8-bit RGBA whatever its kind (grey, palette, 16 bits, with or
// without alpha), read by libpng with its checks. Bytes that are not a PNG, or one cut short or
// damaged, are refused with a ContentError in French.
RgbaImage ReadPng(std::span<const std::uint8_t> bytes);

// Every pixel has full alpha.
bool IsOpaque(const RgbaImage& image);
// What `auto` writes for the game: DXT1 for an opaque picture, DXT3 for one with alpha, and for
// San Andreas DXT5 where the alpha is smooth (more values than DXT3's sixteen).
TextureFormat AutoFormat(Game game, const RgbaImage& image);

bool IsPowerOfTwo(int side);
// The picture scaled (stb's resizer) to the nearest powers of two of its sides.
RgbaImage ResizeToPowersOfTwo(const RgbaImage& image);

// The picture in `format`, with its mipmaps down to 1x1 (each the box mean of the one above) when
// `mipmaps`: DXT through libsquish's cluster fit, a block at a time; palettes through
// libimagequant; the other formats exact to their bits. Name, mask and filter are the caller's.
Raster EncodeRaster(const RgbaImage& image, TextureFormat format, bool mipmaps);

}  // namespace dunvik
