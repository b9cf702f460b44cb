// Feeds arbitrary bytes to the PNG reader of texture-put, then what it reads to the encoder, in the
// format the first byte picks, and the texture back through the dictionary reader and the decoder.
// Bytes that are no whole PNG must be refused with a ContentError; a picture read must come back
// whole, with its sides.
#include "content/content_error.h"
#include "content/dictionary_edit.h"
#include "content/raster.h"
#include "content/texture.h"
#include "content/texture_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    constexpr dunvik::TextureFormat Formats[] = {dunvik::TextureFormat::Dxt1,  dunvik::TextureFormat::Dxt3,
                                                 dunvik::TextureFormat::Dxt5,  dunvik::TextureFormat::C8888,
                                                 dunvik::TextureFormat::C888,  dunvik::TextureFormat::C565,
                                                 dunvik::TextureFormat::C1555, dunvik::TextureFormat::C4444,
                                                 dunvik::TextureFormat::Pal8,  dunvik::TextureFormat::Pal4};
    dunvik::TextureChoice choice;
    choice.format = Formats[data[0] % std::size(Formats)];
    choice.mipmaps = (data[0] & 0x10) != 0;
    choice.resize = true;
    try {
        dunvik::RgbaImage image = dunvik::ReadPng(std::span<const std::uint8_t>(data + 1, size - 1));
        if (image.pixels.size() !=
            std::size_t{4} * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
        // Large pictures are read, not encoded: the encoders' time is not what is looked for.
        if (std::int64_t{image.width} * image.height > 64 * 64)
            return 0;
        dunvik::DictionaryEdit dictionary =
            dunvik::DictionaryEdit::New(dunvik::Game::SA, 0x1803FFFF, dunvik::platform::Direct3D9);
        dictionary.Put("fuzz", image, choice);
        std::vector<std::uint8_t> bytes = dictionary.Bytes();
        dunvik::TextureDictionary read = dunvik::ReadTextureDictionary(bytes);
        if (read.textures.size() != 1)
            std::abort();
        dunvik::RgbaImage back = dunvik::DecodeTexture(bytes, read.textures[0]);
        if (back.width != read.textures[0].width || back.height != read.textures[0].height)
            std::abort();
    } catch (const dunvik::ContentError&) {
    }
    return 0;
}
