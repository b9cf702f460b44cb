// Feeds arbitrary bytes to the readers of what entries hold: the type, the content, the summary
// and, for a texture dictionary, the decoding of every texture. A damaged entry must be refused
// with a ContentError, never read past its bytes.
#include "content/entry_content.h"
#include "content/texture.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    try {
        dunvik::EntryContent content = dunvik::ReadContent(bytes);
        dunvik::Summary(content);
        for (const dunvik::TextureInfo& texture : content.dictionary.textures) {
            try {
                dunvik::RgbaImage image = dunvik::DecodeTexture(bytes, texture);
                if (image.pixels.size() !=
                    std::size_t{4} * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
                    std::abort();  // every pixel is decoded
            } catch (const dunvik::ContentError&) {
            }
        }
    } catch (const dunvik::ContentError&) {
    }
    return 0;
}
