#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Entries of the games' formats built from their public descriptions, for the content readers'
// tests: RenderWare sections, texture dictionaries, models, collisions, animations, placements.
namespace dunvik::test {

constexpr std::uint32_t StampIII = 0x0C02FFFF;
constexpr std::uint32_t StampVC = 0x1003FFFF;
constexpr std::uint32_t StampSA = 0x1803FFFF;

// A string's bytes as the content readers take them; the view lasts as long as the string.
std::span<const std::uint8_t> Bytes(const std::string& bytes);

std::string U16(std::uint16_t value);
std::string U32(std::uint32_t value);
// A fixed field of `size` bytes, the text padded with NULs.
std::string Field(const std::string& text, std::size_t size);
// A section header (type, size of `data`, stamp) and `data`.
std::string Section(std::uint32_t type, const std::string& data, std::uint32_t stamp = StampSA);

// One PC texture native's fields; `levels` are the mipmaps' bytes, largest first.
struct NativeTexture {
    std::string name = "tex";
    std::string mask;
    std::uint32_t platform = 9;
    std::uint32_t rasterFormat = 0x0500;
    std::uint32_t alphaOrFourCc = 21;  // Direct3D's A8R8G8B8
    int width = 1;
    int height = 1;
    int depth = 32;
    std::uint8_t compression = 0;
    std::string palette;
    std::vector<std::string> levels;
    int levelCount = -1;  // the count written, when not the levels'
    std::string tail;     // bytes written after the levels
};
std::string NativeBytes(const NativeTexture& texture, std::uint32_t stamp = StampSA);
std::string DictionaryBytes(const std::vector<NativeTexture>& textures, std::uint32_t stamp = StampSA);
// The benchmarks' dictionary: 32 textures of 128x128 in 8888 and 32 of 256x256 in DXT5, 64 KiB of
// random bytes each, 4 MiB in all.
std::string LargeDictionaryBytes();

// A clump of frames named `frames`, one geometry per entry of `geometryTextures` whose materials
// use those textures, and an atomic per geometry.
std::string ClumpBytes(const std::vector<std::string>& frames,
                       const std::vector<std::vector<std::string>>& geometryTextures, std::uint32_t stamp = StampSA);

// The same as written before RenderWare 3.0.4: no geometry list, each geometry inside its atomic.
std::string EarlyClumpBytes(const std::vector<std::string>& frames,
                            const std::vector<std::vector<std::string>>& geometryTextures,
                            std::uint32_t stamp = 0x00000302);
// A PlayStation 2 texture native: its struct is 8 bytes ("PS2\0" and the filter), its names strings.
std::string Ps2NativeBytes(const std::string& name, const std::string& mask, std::uint32_t stamp = StampIII);

std::string Collision(int version, const std::string& name);
std::string Anpk(const std::string& package, const std::vector<std::string>& animations);
std::string Anp3(const std::string& package, const std::vector<std::string>& animations);
std::string BinaryIpl(std::uint32_t instances, std::uint32_t cars);

}  // namespace dunvik::test
