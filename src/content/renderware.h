#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dunvik {

enum class Game { Unknown, III, VC, SA };

// "GTA III", "Vice City", "San Andreas", or "inconnu".
std::string GameName(Game game);

// RenderWare stream section types this program reads.
namespace rw {
constexpr std::uint32_t Struct = 0x01;
constexpr std::uint32_t String = 0x02;
constexpr std::uint32_t Extension = 0x03;
constexpr std::uint32_t Texture = 0x06;
constexpr std::uint32_t Material = 0x07;
constexpr std::uint32_t MaterialList = 0x08;
constexpr std::uint32_t FrameList = 0x0E;
constexpr std::uint32_t Geometry = 0x0F;
constexpr std::uint32_t Clump = 0x10;
constexpr std::uint32_t Atomic = 0x14;
constexpr std::uint32_t TextureNative = 0x15;
constexpr std::uint32_t TextureDictionary = 0x16;
constexpr std::uint32_t GeometryList = 0x1A;
// The frame's name, in the frame list's extensions (a plugin section of the games).
constexpr std::uint32_t NodeName = 0x0253F2FE;
constexpr std::size_t HeaderSize = 12;
}  // namespace rw

// The library stamp of a section header and what it says: the RenderWare version (0x36003 for
// 3.6.0.3) and the game whose PC release uses that version.
struct RwStamp {
    std::uint32_t stamp = 0;
    std::uint32_t version = 0;
    Game game = Game::Unknown;
};
RwStamp DecodeStamp(std::uint32_t stamp);
// The stamp a library of `version` (3.2 or later) writes, with the build number 0xFFFF of the games'
// own files.
std::uint32_t EncodeStamp(std::uint32_t version);
// "3.6.0.3".
std::string VersionText(std::uint32_t version);

// One section: its header and where its data lie in the bytes it was read from.
struct RwSection {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    RwStamp stamp;
    std::size_t dataStart = 0;  // just past the header
};

// The section whose header is at `position`; its size must fit within `end`.
RwSection ReadSection(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t end);
// The sections directly inside `parent`, in stream order; each must fit within it.
std::vector<RwSection> Children(std::span<const std::uint8_t> bytes, const RwSection& parent);

// The texture platforms a dictionary may be made for: the number a texture native starts with.
namespace platform {
constexpr std::uint32_t Xbox = 5;
constexpr std::uint32_t Direct3D8 = 8;              // GTA III and Vice City on the PC
constexpr std::uint32_t Direct3D9 = 9;              // San Andreas on the PC
constexpr std::uint32_t PlayStation2 = 0x00325350;  // "PS2\0"
}  // namespace platform
// "Direct3D 8", "Direct3D 9", "Xbox", "PlayStation 2", "plate-forme N".
std::string PlatformName(std::uint32_t platform);
// The platforms whose textures this program decodes and writes.
bool IsPcPlatform(std::uint32_t platform);

// Where some bytes lie in the entry they were read from.
struct ByteRange {
    std::size_t start = 0;
    std::size_t size = 0;
};

// A texture native: what it holds and where its sections, mipmaps and palette lie in the bytes it
// was read from. Only the PC platforms (Direct3D 8 and 9) are read past their name.
struct TextureInfo {
    std::string name;
    std::string mask;
    std::uint32_t platform = 0;
    std::uint32_t filterFlags = 0;
    std::uint32_t rasterFormat = 0;  // the 0x0F00 bits: pixel format; 0x2000 PAL8, 0x4000 PAL4; 0x8000 mipmaps
    std::uint32_t alphaOrFourCc = 0;
    std::uint8_t compression = 0;  // Direct3D 8: the DXT number; Direct3D 9: flags (alpha, cube, ..., compressed)
    int width = 0;
    int height = 0;
    int depth = 0;
    int mipmaps = 0;
    int dxt = 0;  // 0, or 1 to 5
    bool hasAlpha = false;
    std::size_t paletteStart = 0;
    std::size_t paletteEntries = 0;
    std::size_t levelStart = 0;  // the largest mipmap's bytes
    std::size_t levelSize = 0;
    ByteRange section;       // the whole texture native, header included
    std::size_t nameAt = 0;  // the 32-byte name field of a PC or Xbox texture
    // Why the texture cannot be decoded, when its header already says so.
    std::string problem;
};
// "DXT1", "8888", "PAL8 (8888)", …
std::string FormatName(const TextureInfo& texture);
// The pixels are drawn with their alpha: a DXT1 texture whose raster format says 565 is drawn opaque.
bool DrawnWithAlpha(const TextureInfo& texture);

struct TextureDictionary {
    RwStamp stamp;
    // The platform of its textures (of the first one), else the one its header names; 0 when neither.
    std::uint32_t platform = 0;
    std::vector<TextureInfo> textures;
};

struct Model {
    RwStamp stamp;
    std::vector<std::string> frames;
    int geometries = 0;
    int atomics = 0;
    // Each texture its materials use, once, in the order met.
    std::vector<std::string> textures;
};

TextureDictionary ReadTextureDictionary(std::span<const std::uint8_t> bytes);
Model ReadModel(std::span<const std::uint8_t> bytes);

}  // namespace dunvik
