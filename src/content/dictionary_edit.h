#pragma once
#include "raster.h"
#include "renderware.h"
#include "texture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dunvik {

// What a put is told; each choice left empty keeps a replaced texture's own (its format, its
// mipmaps), or takes the default for a new one (`auto`'s format, mipmaps).
struct TextureChoice {
    std::optional<TextureFormat> format;
    std::optional<bool> mipmaps;
    bool resize = false;  // sides that are not powers of two are scaled to them, not refused
};

// The texture names a dictionary may hold: 1 to 31 Windows-1252 bytes, no NUL (a 32-byte field).
void RequireTextureName(const std::string& name);

// A texture dictionary being changed: its textures in order, each the bytes of its section as
// read (a texture that is not changed is written back as it was), the dictionary's RenderWare
// version and platform kept. Only dictionaries of the PC platforms can be changed.
class DictionaryEdit {
public:
    // The dictionary in `bytes`; refused (ContentError) when damaged or made for another platform.
    static DictionaryEdit Open(std::span<const std::uint8_t> bytes);
    // A new, empty dictionary of `stamp` and the PC platform `platform`, whose `auto` textures
    // follow `game`'s table.
    static DictionaryEdit New(Game game, std::uint32_t stamp, std::uint32_t platform);

    // Puts the picture as the texture `name` (Windows-1252): the texture of that name (ASCII case
    // ignored) is replaced, keeping its place, name, mask and filter; any other name is added at
    // the end. True when it replaced one.
    bool Put(const std::string& name, RgbaImage image, const TextureChoice& choice);
    // Removes the textures named so; each must be there, or nothing is removed.
    void Remove(const std::vector<std::string>& names);
    void Rename(const std::string& name, const std::string& newName);

    std::vector<std::string> Names() const;
    std::uint32_t Platform() const { return platform_; }
    std::uint32_t Stamp() const { return stamp_; }
    // The dictionary's bytes as a RenderWare stream.
    std::vector<std::uint8_t> Bytes() const;

private:
    struct Texture {
        TextureInfo info;  // the header's fields; offsets into `native`
        std::vector<std::uint8_t> native;
    };
    std::size_t Find(const std::string& name) const;  // npos when none

    std::uint32_t stamp_ = 0;
    std::uint32_t platform_ = 0;
    Game game_ = Game::Unknown;
    std::vector<Texture> textures_;
    std::vector<std::uint8_t> extension_;  // the dictionary's own extension section, kept whole
};

}  // namespace dunvik
