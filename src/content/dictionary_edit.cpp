#include "dictionary_edit.h"

#include "archive/text.h"
#include "content_error.h"
#include "platform/ascii.h"
#include "texture_encoder.h"
#include "texture_platforms.h"

#include <cstring>

namespace dunvik {
namespace {

constexpr std::size_t None = static_cast<std::size_t>(-1);

// The game whose `auto` table a dictionary follows: its version's, else its platform's.
Game GameOfDictionary(const RwStamp& stamp, std::uint32_t platformId)
{
    if (stamp.game != Game::Unknown)
        return stamp.game;
    return platformId == platform::Direct3D9 ? Game::SA : Game::VC;
}

// Where the name field lies in a texture native written by WriteTextureNative: past the native's
// and the struct's headers, the platform and the filter.
constexpr std::size_t WrittenNameAt = 2 * rw::HeaderSize + 8;

}  // namespace

void RequireTextureName(const std::string& name)
{
    if (name.empty())
        throw ContentError("Un nom de texture ne peut pas être vide.");
    if (name.size() > 31)
        throw ContentError("Les noms de textures ont une longueur maximum de 31");
    if (name.find('\0') != std::string::npos)
        throw ContentError("Un nom de texture ne peut pas contenir d'octet nul.");
}

DictionaryEdit DictionaryEdit::Open(std::span<const std::uint8_t> bytes)
{
    TextureDictionary dictionary = ReadTextureDictionary(bytes);
    DictionaryEdit edit;
    edit.stamp_ = dictionary.stamp.stamp;
    edit.platform_ = dictionary.platform;
    if (edit.platform_ == 0)
        edit.platform_ = dictionary.stamp.version >= 0x35000 ? platform::Direct3D9 : platform::Direct3D8;
    for (const TextureInfo& texture : dictionary.textures)
        if (!IsPcPlatform(texture.platform))
            throw ContentError("Le dictionnaire tient des textures " + PlatformName(texture.platform) +
                               " : seuls ceux des textures PC (Direct3D 8 et 9) peuvent être changés.");
    if (!IsPcPlatform(edit.platform_))
        throw ContentError("Le dictionnaire est fait pour la plate-forme " + PlatformName(edit.platform_) +
                           " : seuls ceux des textures PC (Direct3D 8 et 9) peuvent être changés.");
    edit.game_ = GameOfDictionary(dictionary.stamp, edit.platform_);
    for (const TextureInfo& texture : dictionary.textures) {
        Texture kept{texture,
                     {bytes.begin() + static_cast<std::ptrdiff_t>(texture.section.start),
                      bytes.begin() + static_cast<std::ptrdiff_t>(texture.section.start + texture.section.size)}};
        kept.info.nameAt -= texture.section.start;
        edit.textures_.push_back(std::move(kept));
    }
    RwSection top = ReadSection(bytes, 0, bytes.size());
    for (const RwSection& child : Children(bytes, top))
        if (child.type == rw::Extension)
            edit.extension_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(child.dataStart - rw::HeaderSize),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(child.dataStart + child.size));
    return edit;
}

DictionaryEdit DictionaryEdit::New(Game game, std::uint32_t stamp, std::uint32_t platformId)
{
    if (!IsPcPlatform(platformId))
        throw ContentError("Les textures " + PlatformName(platformId) + " ne peuvent pas être écrites.");
    DictionaryEdit edit;
    edit.stamp_ = stamp;
    edit.platform_ = platformId;
    edit.game_ = game;
    return edit;
}

std::size_t DictionaryEdit::Find(const std::string& name) const
{
    for (std::size_t i = 0; i < textures_.size(); ++i)
        if (EqualsIgnoringAsciiCase(textures_[i].info.name, name))
            return i;
    return None;
}

bool DictionaryEdit::Put(const std::string& name, RgbaImage image, const TextureChoice& choice)
{
    RequireTextureName(name);
    std::size_t index = Find(name);
    const TextureInfo* old = index == None ? nullptr : &textures_[index].info;
    if (!IsPowerOfTwo(image.width) || !IsPowerOfTwo(image.height)) {
        if (!choice.resize)
            throw ContentError("L'image de '" + DisplayName(name) + "' fait " + std::to_string(image.width) + "x" +
                               std::to_string(image.height) +
                               " pixels : les côtés d'une texture doivent être des puissances de deux.");
        image = ResizeToPowersOfTwo(image);
    }
    std::optional<TextureFormat> format = choice.format;
    if (!format && old)
        format = WritableFormat(*old);
    if (!format)
        format = AutoFormat(game_, image);
    bool mipmaps = choice.mipmaps.value_or(old ? old->mipmaps > 1 : true);
    Raster raster = EncodeRaster(image, *format, mipmaps);
    raster.name = old ? old->name : name;
    if (old) {
        raster.mask = old->mask;
        // The filter stays the texture's own while its mipmaps do.
        if ((old->mipmaps > 1) == mipmaps)
            raster.filterFlags = old->filterFlags;
    }
    Texture written;
    written.native = WriteTextureNative(raster, platform_, stamp_).Bytes();
    written.info.name = raster.name;
    written.info.mask = raster.mask;
    written.info.filterFlags = raster.filterFlags;
    written.info.rasterFormat = raster.RasterFormat();
    written.info.dxt = *format == TextureFormat::Dxt1   ? 1
                       : *format == TextureFormat::Dxt3 ? 3
                       : *format == TextureFormat::Dxt5 ? 5
                                                        : 0;
    written.info.mipmaps = static_cast<int>(raster.levels.size());
    written.info.nameAt = WrittenNameAt;
    if (index == None) {
        if (textures_.size() >= 0xFFFF)
            throw ContentError("Un dictionnaire tient au plus 65535 textures.");
        textures_.push_back(std::move(written));
        return false;
    }
    textures_[index] = std::move(written);
    return true;
}

void DictionaryEdit::Remove(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (Find(name) == None)
            throw ContentError("Texture introuvable : " + DisplayName(name));
    for (const std::string& name : names)
        if (std::size_t index = Find(name); index != None)
            textures_.erase(textures_.begin() + static_cast<std::ptrdiff_t>(index));
}

void DictionaryEdit::Rename(const std::string& name, const std::string& newName)
{
    RequireTextureName(newName);
    std::size_t index = Find(name);
    if (index == None)
        throw ContentError("Texture introuvable : " + DisplayName(name));
    std::size_t other = Find(newName);
    if (other != None && other != index)
        throw ContentError("Le dictionnaire tient déjà une texture '" + DisplayName(textures_[other].info.name) + "'.");
    Texture& texture = textures_[index];
    std::memset(texture.native.data() + texture.info.nameAt, 0, 32);
    std::memcpy(texture.native.data() + texture.info.nameAt, newName.data(), newName.size());
    texture.info.name = newName;
}

std::vector<std::string> DictionaryEdit::Names() const
{
    std::vector<std::string> names;
    for (const Texture& texture : textures_)
        names.push_back(texture.info.name);
    return names;
}

std::vector<std::uint8_t> DictionaryEdit::Bytes() const
{
    RwSectionWriter header(rw::Struct, stamp_);
    // Before 3.6 the count is 32 bits; from 3.6 on, 16 bits and the device (1 Direct3D 8, 2 Direct3D 9).
    if (DecodeStamp(stamp_).version < 0x36000)
        header.U32(static_cast<std::uint32_t>(textures_.size()));
    else
        header.U16(static_cast<std::uint16_t>(textures_.size())).U16(platform_ == platform::Direct3D9 ? 2 : 1);
    RwSectionWriter dictionary(rw::TextureDictionary, stamp_);
    dictionary.Child(std::move(header));
    for (const Texture& texture : textures_)
        dictionary.WrittenChild(texture.native);
    if (extension_.empty())
        dictionary.Child(RwSectionWriter(rw::Extension, stamp_));
    else
        dictionary.WrittenChild(extension_);
    return dictionary.Bytes();
}

}  // namespace dunvik
