#pragma once
#include "platform/file.h"
#include "renderware.h"

#include <cstdint>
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

// The texture's largest mipmap decoded from the dictionary's bytes, in which `texture` was read.
// A texture that cannot be decoded is refused with a ContentError that says why.
RgbaImage DecodeTexture(std::span<const std::uint8_t> dictionaryBytes, const TextureInfo& texture);

// The image as PNG bytes (libpng's own writer).
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
// Writes the image as a PNG file at `path`, refusing a link there and the `forbidden` files.
void WritePng(const std::string& path, const RgbaImage& image, const std::vector<FileIdentity>& forbidden = {});

}  // namespace dunvik
