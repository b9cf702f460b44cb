#pragma once
#include "platform/file.h"
#include "renderware.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dunvik {

// Pixels as red, green, blue and alpha bytes, rows from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Receives a texture's rows in order, a few at a time: `rows` rows from `firstRow` on, each
// width × 4 bytes.
using RowSink = std::function<void(int firstRow, int rows, const std::uint8_t* pixels)>;

// Decodes the texture's largest mipmap from the dictionary's bytes, in which `texture` was read,
// one strip of rows at a time, so that memory stays bounded by a strip whatever the texture's size.
// A texture that cannot be decoded is refused with a ContentError that says why.
void DecodeTextureRows(std::span<const std::uint8_t> dictionaryBytes, const TextureInfo& texture, const RowSink& sink);
// The whole largest mipmap.
RgbaImage DecodeTexture(std::span<const std::uint8_t> dictionaryBytes, const TextureInfo& texture);
// The largest mipmap reduced to fit `side` × `side` (each pixel the mean of the block it stands
// for), decoded a strip at a time: a thumbnail never holds the whole picture.
RgbaImage DecodeTextureReduced(std::span<const std::uint8_t> dictionaryBytes, const TextureInfo& texture, int side);

// The image as PNG bytes (libpng's own writer).
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
// Writes the texture as a PNG file at `path`, a strip of rows at a time, refusing a link there and
// the `forbidden` files.
void WriteTexturePng(const std::string& path, std::span<const std::uint8_t> dictionaryBytes, const TextureInfo& texture,
                     const std::vector<FileIdentity>& forbidden = {});

}  // namespace dunvik
