#include "content_fixtures.h"

#include <random>

namespace dunvik::test {

std::span<const std::uint8_t> Bytes(const std::string& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string U16(std::uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string U32(std::uint32_t value)
{
    return U16(static_cast<std::uint16_t>(value & 0xFFFF)) + U16(static_cast<std::uint16_t>(value >> 16));
}

std::string Field(const std::string& text, std::size_t size)
{
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    return field;
}

std::string Section(std::uint32_t type, const std::string& data, std::uint32_t stamp)
{
    return U32(type) + U32(static_cast<std::uint32_t>(data.size())) + U32(stamp) + data;
}

std::string NativeBytes(const NativeTexture& texture, std::uint32_t stamp)
{
    std::string data = U32(texture.platform) + U32(0x1102) + Field(texture.name, 32) + Field(texture.mask, 32) +
                       U32(texture.rasterFormat) + U32(texture.alphaOrFourCc) +
                       U16(static_cast<std::uint16_t>(texture.width)) +
                       U16(static_cast<std::uint16_t>(texture.height)) + static_cast<char>(texture.depth) +
                       static_cast<char>(texture.levelCount >= 0 ? static_cast<std::size_t>(texture.levelCount)
                                                                 : texture.levels.size()) +
                       '\x04' + static_cast<char>(texture.compression) + texture.palette;
    for (const std::string& level : texture.levels)
        data += U32(static_cast<std::uint32_t>(level.size())) + level;
    data += texture.tail;
    return Section(0x15, Section(0x01, data, stamp) + Section(0x03, "", stamp), stamp);
}

std::string DictionaryBytes(const std::vector<NativeTexture>& textures, std::uint32_t stamp)
{
    std::string data = Section(0x01, U16(static_cast<std::uint16_t>(textures.size())) + U16(2), stamp);
    for (const NativeTexture& texture : textures)
        data += NativeBytes(texture, stamp);
    return Section(0x16, data + Section(0x03, "", stamp), stamp);
}

std::string LargeDictionaryBytes()
{
    std::mt19937 random(7);
    std::vector<NativeTexture> textures;
    for (int i = 0; i < 64; ++i) {
        NativeTexture texture;
        texture.name = "texture" + std::to_string(i);
        bool dxt = i % 2 == 1;
        texture.width = texture.height = dxt ? 256 : 128;
        if (dxt)
            texture.alphaOrFourCc = 0x35545844;
        std::string level(65536, '\0');
        for (char& byte : level)
            byte = static_cast<char>(random());
        texture.levels = {level};
        textures.push_back(texture);
    }
    return DictionaryBytes(textures);
}

namespace {
// A geometry whose materials use `textures`.
std::string GeometryBytes(const std::vector<std::string>& textures, std::uint32_t stamp)
{
    std::string materials = Section(0x01, U32(static_cast<std::uint32_t>(textures.size())), stamp);
    for (const std::string& texture : textures)
        materials += Section(0x07,
                             Section(0x01, std::string(28, '\0'), stamp) +
                                 Section(0x06,
                                         Section(0x01, U32(0x1106), stamp) +
                                             Section(0x02, Field(texture, (texture.size() + 4) / 4 * 4), stamp) +
                                             Section(0x02, Field("", 4), stamp) + Section(0x03, "", stamp),
                                         stamp) +
                                 Section(0x03, "", stamp),
                             stamp);
    return Section(
        0x0F, Section(0x01, std::string(16, '\0'), stamp) + Section(0x08, materials, stamp) + Section(0x03, "", stamp),
        stamp);
}

std::string FrameListBytes(const std::vector<std::string>& frames, std::uint32_t stamp)
{
    std::string frameData = U32(static_cast<std::uint32_t>(frames.size())) + std::string(56 * frames.size(), '\0');
    std::string frameList = Section(0x01, frameData, stamp);
    for (const std::string& frame : frames)
        frameList += Section(0x03, Section(0x0253F2FE, frame, stamp), stamp);
    return Section(0x0E, frameList, stamp);
}
}  // namespace

std::string ClumpBytes(const std::vector<std::string>& frames,
                       const std::vector<std::vector<std::string>>& geometryTextures, std::uint32_t stamp)
{
    std::string geometries = Section(0x01, U32(static_cast<std::uint32_t>(geometryTextures.size())), stamp);
    for (const std::vector<std::string>& textures : geometryTextures)
        geometries += GeometryBytes(textures, stamp);
    std::string clump =
        Section(0x01, U32(static_cast<std::uint32_t>(geometryTextures.size())) + U32(0) + U32(0), stamp) +
        FrameListBytes(frames, stamp) + Section(0x1A, geometries, stamp);
    for (std::size_t i = 0; i < geometryTextures.size(); ++i)
        clump +=
            Section(0x14, Section(0x01, U32(0) + U32(static_cast<std::uint32_t>(i)) + U32(5) + U32(0), stamp), stamp);
    return Section(0x10, clump + Section(0x03, "", stamp), stamp);
}

std::string EarlyClumpBytes(const std::vector<std::string>& frames,
                            const std::vector<std::vector<std::string>>& geometryTextures, std::uint32_t stamp)
{
    // Before 3.0.4: the clump's struct is the atomic count alone (no lights, no cameras), no
    // geometry list, and each atomic's struct (frame, flags, unused) is followed by its geometry.
    std::string clump =
        Section(0x01, U32(static_cast<std::uint32_t>(geometryTextures.size())), stamp) + FrameListBytes(frames, stamp);
    for (const std::vector<std::string>& textures : geometryTextures)
        clump += Section(0x14,
                         Section(0x01, U32(0) + U32(5) + U32(0), stamp) + GeometryBytes(textures, stamp) +
                             Section(0x03, "", stamp),
                         stamp);
    return Section(0x10, clump + Section(0x03, "", stamp), stamp);
}

std::string Ps2NativeBytes(const std::string& name, const std::string& mask, std::uint32_t stamp)
{
    // The platform and the filter, then the names as strings, then the raster's own struct.
    std::string raster = Section(0x01, U32(64) + U32(32) + U32(8) + U32(0x2500) + std::string(48, '\0'), stamp) +
                         Section(0x01, std::string(64 * 32 + 1024, '\x11'), stamp);
    return Section(0x15,
                   Section(0x01, "PS2" + std::string(1, '\0') + U32(0x1106), stamp) +
                       Section(0x02, Field(name, (name.size() + 4) / 4 * 4), stamp) +
                       Section(0x02, Field(mask, (mask.size() + 4) / 4 * 4), stamp) + Section(0x01, raster, stamp) +
                       Section(0x03, "", stamp),
                   stamp);
}

std::string Collision(int version, const std::string& name)
{
    std::string tag = version == 1 ? "COLL" : "COL" + std::to_string(version);
    std::string body = Field(name, 22) + U16(7) + std::string(40, '\0');
    return tag + U32(static_cast<std::uint32_t>(body.size())) + body;
}

namespace {
std::string AnpkSection(const std::string& tag, const std::string& data)
{
    std::string padded = data;
    padded.resize((data.size() + 3) / 4 * 4, '\0');
    return tag + U32(static_cast<std::uint32_t>(data.size())) + padded;
}
}  // namespace

std::string Anpk(const std::string& package, const std::vector<std::string>& animations)
{
    std::string body = AnpkSection("INFO", U32(static_cast<std::uint32_t>(animations.size())) + package + '\0');
    for (const std::string& animation : animations)
        body += AnpkSection("NAME", animation + '\0') + AnpkSection("DGAN", AnpkSection("INFO", U32(0) + U32(0)));
    return AnpkSection("ANPK", body);
}

std::string Anp3(const std::string& package, const std::vector<std::string>& animations)
{
    std::string body = Field(package, 24) + U32(static_cast<std::uint32_t>(animations.size()));
    for (const std::string& animation : animations) {
        body += Field(animation, 24) + U32(2) + U32(26) + U32(1);
        body += Field("root", 24) + U32(2) + U32(1) + U32(0) + std::string(16, '\0');
        body += Field("bone", 24) + U32(1) + U32(1) + U32(1) + std::string(10, '\0');
    }
    return "ANP3" + U32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string BinaryIpl(std::uint32_t instances, std::uint32_t cars)
{
    const std::uint32_t header = 76;
    std::string bytes = "bnry" + U32(instances) + U32(0) + U32(0) + U32(0) + U32(cars) + U32(0) + U32(header) + U32(0);
    bytes += std::string(24, '\0') + U32(header + 40 * instances);  // the parked cars' offset, at byte 60
    bytes.resize(header, '\0');
    return bytes + std::string(40 * instances, '\x01') + std::string(48 * cars, '\x02');
}

}  // namespace dunvik::test
