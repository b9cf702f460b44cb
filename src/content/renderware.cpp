#include "renderware.h"

#include "byte_reader.h"
#include "texture_platforms.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace dunvik {
namespace {

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string SectionLabel(std::uint32_t type)
{
    switch (type) {
    case rw::Struct: return "Struct";
    case rw::String: return "String";
    case rw::Extension: return "Extension";
    case rw::Texture: return "Texture";
    case rw::Material: return "Material";
    case rw::MaterialList: return "Material List";
    case rw::FrameList: return "Frame List";
    case rw::Geometry: return "Geometry";
    case rw::Clump: return "Clump";
    case rw::Atomic: return "Atomic";
    case rw::TextureNative: return "Texture Native";
    case rw::TextureDictionary: return "Texture Dictionary";
    case rw::GeometryList: return "Geometry List";
    default: return Hex(type);
    }
}

// The first child of `type`, which the parent must hold.
RwSection ChildOfType(std::span<const std::uint8_t> bytes, const RwSection& parent, std::uint32_t type)
{
    for (const RwSection& child : Children(bytes, parent))
        if (child.type == type)
            return child;
    throw ContentError("Section " + SectionLabel(type) + " manquante dans la section " + SectionLabel(parent.type) +
                       ".");
}

// The data of a section, as a reader that cannot leave them.
ByteReader DataOf(std::span<const std::uint8_t> bytes, const RwSection& section)
{
    return ByteReader(bytes.first(section.dataStart + section.size), section.dataStart);
}

std::string StringData(std::span<const std::uint8_t> bytes, const RwSection& section)
{
    ByteReader reader = DataOf(bytes, section);
    return reader.Name(section.size, "la chaîne");
}

// The top-level section of the stream, which must be `type`; a model may come after a UV
// animation dictionary, which it skips.
RwSection TopSection(std::span<const std::uint8_t> bytes, std::uint32_t type)
{
    constexpr std::uint32_t UvAnimationDictionary = 0x2B;
    RwSection top = ReadSection(bytes, 0, bytes.size());
    if (top.type == UvAnimationDictionary)
        top = ReadSection(bytes, top.dataStart + top.size, bytes.size());
    if (top.type != type)
        throw ContentError("Le flux RenderWare commence par la section " + SectionLabel(top.type) + " au lieu de " +
                           SectionLabel(type) + ".");
    return top;
}

// The name of each texture that the materials below `section` use, once each; `seen` holds them,
// so that a model naming many textures is read in linear time.
void CollectTextureNames(std::span<const std::uint8_t> bytes, const RwSection& section, std::vector<std::string>& names,
                         std::unordered_set<std::string>& seen, int depth = 0)
{
    // A geometry holds a material list, which holds materials: deeper nesting is no model.
    if (depth > 4)
        throw ContentError("Sections de matériaux imbriquées trop profondément.");
    for (const RwSection& child : Children(bytes, section)) {
        if (child.type == rw::Texture) {
            std::string name = StringData(bytes, ChildOfType(bytes, child, rw::String));
            if (seen.insert(name).second)
                names.push_back(std::move(name));
        } else if (child.type == rw::MaterialList || child.type == rw::Material) {
            CollectTextureNames(bytes, child, names, seen, depth + 1);
        }
    }
}

// The PC texture native's struct: an 88-byte header, the palette, then each mipmap as a size and
// its bytes. Two fields differ between Direct3D 8 and 9: their platform's row reads them.
void ReadPcRaster(ByteReader& reader, TextureInfo& texture)
{
    texture.rasterFormat = reader.U32("le format de la texture");
    texture.alphaOrFourCc = reader.U32("le format Direct3D de la texture");
    texture.width = reader.U16("la largeur");
    texture.height = reader.U16("la hauteur");
    texture.depth = reader.U8("la profondeur");
    texture.mipmaps = reader.U8("le nombre de niveaux");
    reader.Skip(1, "le type de raster");
    texture.compression = reader.U8("la compression");
    FindTexturePlatform(texture.platform)->readFormatFields(texture);
    if (texture.width == 0 || texture.height == 0)
        throw ContentError("La texture '" + texture.name + "' a une taille nulle.");
    if (texture.mipmaps == 0)
        throw ContentError("La texture '" + texture.name + "' n'a aucun niveau d'image.");
    // A 4-bit palette is stored with 32 entries on the PC, as for 8 bits with 256.
    if (texture.rasterFormat & 0x2000)
        texture.paletteEntries = 256;
    else if (texture.rasterFormat & 0x4000)
        texture.paletteEntries = 32;
    texture.paletteStart = reader.Position();
    reader.Skip(texture.paletteEntries * 4, "la palette");
    for (int level = 0; level < texture.mipmaps; ++level) {
        std::uint32_t size = reader.U32("la taille d'un niveau");
        if (level == 0) {
            texture.levelStart = reader.Position();
            texture.levelSize = size;
        }
        reader.Skip(size, "un niveau de l'image");
    }
}

// A texture native. Its platform comes first, and says how the rest is laid out: the PC and Xbox
// keep two 32-byte names in the struct; the PlayStation 2's struct is the platform and the filter
// alone, the names follow as strings. Only the PC textures are read further.
TextureInfo ReadTextureNative(std::span<const std::uint8_t> bytes, const RwSection& native)
{
    RwSection data = ChildOfType(bytes, native, rw::Struct);
    ByteReader reader = DataOf(bytes, data);
    TextureInfo texture;
    texture.section = {native.dataStart - rw::HeaderSize, native.size + rw::HeaderSize};
    texture.platform = reader.U32("la plate-forme de la texture");
    texture.filterFlags = reader.U32("le filtrage de la texture");
    if (texture.platform == platform::PlayStation2) {
        std::vector<std::string> names;
        for (const RwSection& child : Children(bytes, native))
            if (child.type == rw::String && names.size() < 2)
                names.push_back(StringData(bytes, child));
        names.resize(2);
        texture.name = names[0];
        texture.mask = names[1];
    } else {
        texture.nameAt = reader.Position();
        texture.name = reader.Name(32, "le nom de la texture");
        texture.mask = reader.Name(32, "le nom du masque");
    }
    if (!IsPcPlatform(texture.platform)) {
        std::string number = texture.platform == platform::PlayStation2 ? "PS2" : std::to_string(texture.platform);
        texture.problem = "Texture " + PlatformName(texture.platform) + " non lue (plate-forme " + number +
                          ") : seules les textures PC (Direct3D 8 et 9) sont lues.";
        return texture;
    }
    ReadPcRaster(reader, texture);
    return texture;
}

// The platform a dictionary's header names (San Andreas writes it beside the count).
std::uint32_t DevicePlatform(std::uint32_t device)
{
    switch (device) {
    case 1: return platform::Direct3D8;
    case 2: return platform::Direct3D9;
    case 6: return platform::PlayStation2;
    case 8: return platform::Xbox;
    default: return 0;
    }
}

}  // namespace

std::string GameName(Game game)
{
    switch (game) {
    case Game::III: return "GTA III";
    case Game::VC: return "Vice City";
    case Game::SA: return "San Andreas";
    case Game::Unknown: break;
    }
    return "inconnu";
}

RwStamp DecodeStamp(std::uint32_t stamp)
{
    RwStamp decoded{stamp, 0, Game::Unknown};
    // From 3.2 on, the stamp packs the version's digits above a build number in the low 16 bits;
    // before, it is the bare version 0x00000VJN.
    if (stamp & 0xFFFF0000)
        decoded.version = (((stamp >> 14) & 0x3FF00) + 0x30000) | ((stamp >> 16) & 0x3F);
    else
        decoded.version = stamp << 8;
    // The versions of the PC releases (and the PS2 release of GTA III); 3.4.0.5 and 3.5.0.0 are
    // shared by several games and name none.
    switch (decoded.version) {
    case 0x31000:
    case 0x31001:
    case 0x33002: decoded.game = Game::III; break;
    case 0x34003: decoded.game = Game::VC; break;
    case 0x36003: decoded.game = Game::SA; break;
    default: break;
    }
    return decoded;
}

std::uint32_t EncodeStamp(std::uint32_t version)
{
    return ((version - 0x30000) & 0x3FF00) << 14 | (version & 0x3F) << 16 | 0xFFFF;
}

std::string VersionText(std::uint32_t version)
{
    return std::to_string(version >> 16 & 0xF) + "." + std::to_string(version >> 12 & 0xF) + "." +
           std::to_string(version >> 8 & 0xF) + "." + std::to_string(version & 0xFF);
}

RwSection ReadSection(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t end)
{
    ByteReader reader(bytes.first(std::min(end, bytes.size())), position);
    RwSection section;
    section.type = reader.U32("l'en-tête de section RenderWare");
    section.size = reader.U32("l'en-tête de section RenderWare");
    section.stamp = DecodeStamp(reader.U32("l'en-tête de section RenderWare"));
    section.dataStart = reader.Position();
    if (section.size > reader.Remaining())
        throw ContentError("La section " + SectionLabel(section.type) + " annonce " + std::to_string(section.size) +
                           " octets ; il n'en reste que " + std::to_string(reader.Remaining()) + ".");
    return section;
}

std::vector<RwSection> Children(std::span<const std::uint8_t> bytes, const RwSection& parent)
{
    std::vector<RwSection> children;
    std::size_t end = parent.dataStart + parent.size;
    for (std::size_t position = parent.dataStart; position < end;) {
        children.push_back(ReadSection(bytes, position, end));
        position = children.back().dataStart + children.back().size;
    }
    return children;
}

std::string FormatName(const TextureInfo& texture)
{
    if (texture.dxt != 0)
        return "DXT" + std::to_string(texture.dxt);
    std::string pixels;
    switch (texture.rasterFormat & 0x0F00) {
    case 0x0100: pixels = "1555"; break;
    case 0x0200: pixels = "565"; break;
    case 0x0300: pixels = "4444"; break;
    case 0x0400: pixels = "LUM8"; break;
    case 0x0500: pixels = "8888"; break;
    case 0x0600: pixels = "888"; break;
    case 0x0A00: pixels = "555"; break;
    default: pixels = Hex(texture.rasterFormat & 0x0F00); break;
    }
    if (texture.rasterFormat & 0x2000)
        return "PAL8 (" + pixels + ")";
    if (texture.rasterFormat & 0x4000)
        return "PAL4 (" + pixels + ")";
    return pixels;
}

bool DrawnWithAlpha(const TextureInfo& texture)
{
    constexpr std::uint32_t Format565 = 0x0200;
    return !(texture.dxt == 1 && (texture.rasterFormat & 0x0F00) == Format565);
}

TextureDictionary ReadTextureDictionary(std::span<const std::uint8_t> bytes)
{
    RwSection top = TopSection(bytes, rw::TextureDictionary);
    TextureDictionary dictionary;
    dictionary.stamp = top.stamp;
    std::vector<RwSection> children = Children(bytes, top);
    ByteReader header = DataOf(bytes, ChildOfType(bytes, top, rw::Struct));
    std::size_t count = header.U16("le nombre de textures");
    // Before 3.6 the count is 32 bits; after, a device number follows a 16-bit count.
    std::uint32_t device = header.Remaining() >= 2 ? header.U16("le numéro de plate-forme") : 0;
    if (top.stamp.version < 0x36000)
        device = 0;
    for (const RwSection& child : children)
        if (child.type == rw::TextureNative)
            dictionary.textures.push_back(ReadTextureNative(bytes, child));
    dictionary.platform = dictionary.textures.empty() ? DevicePlatform(device) : dictionary.textures[0].platform;
    if (dictionary.textures.size() != count)
        throw ContentError("Le dictionnaire annonce " + std::to_string(count) + " textures et en contient " +
                           std::to_string(dictionary.textures.size()) + ".");
    return dictionary;
}

Model ReadModel(std::span<const std::uint8_t> bytes)
{
    RwSection clump = TopSection(bytes, rw::Clump);
    Model model;
    model.stamp = clump.stamp;
    std::unordered_set<std::string> seen;
    for (const RwSection& child : Children(bytes, clump)) {
        if (child.type == rw::FrameList) {
            std::vector<RwSection> parts = Children(bytes, child);
            ByteReader frames = DataOf(bytes, ChildOfType(bytes, child, rw::Struct));
            std::uint32_t count = frames.U32("le nombre de cadres");
            // Each frame: a 3x3 rotation, a position, its parent and flags, 56 bytes.
            frames.Need(std::uint64_t{count} * 56, "la liste des cadres");
            model.frames.assign(count, std::string());
            std::size_t frame = 0;
            for (const RwSection& part : parts) {
                if (part.type != rw::Extension)
                    continue;
                if (frame < count)
                    for (const RwSection& plugin : Children(bytes, part))
                        if (plugin.type == rw::NodeName)
                            model.frames[frame] = StringData(bytes, plugin);
                ++frame;
            }
        } else if (child.type == rw::GeometryList) {
            ByteReader list = DataOf(bytes, ChildOfType(bytes, child, rw::Struct));
            int announced = static_cast<int>(std::min<std::uint32_t>(list.U32("le nombre de géométries"), INT32_MAX));
            int found = 0;
            for (const RwSection& geometry : Children(bytes, child)) {
                if (geometry.type != rw::Geometry)
                    continue;
                ++found;
                CollectTextureNames(bytes, geometry, model.textures, seen);
            }
            if (found != announced)
                throw ContentError("La liste annonce " + std::to_string(announced) + " géométries et en contient " +
                                   std::to_string(found) + ".");
            model.geometries += found;
        } else if (child.type == rw::Atomic) {
            ++model.atomics;
            // Before 3.0.4 a clump has no geometry list: each atomic holds its geometry.
            for (const RwSection& part : Children(bytes, child))
                if (part.type == rw::Geometry) {
                    ++model.geometries;
                    CollectTextureNames(bytes, part, model.textures, seen);
                }
        }
    }
    return model;
}

}  // namespace dunvik
