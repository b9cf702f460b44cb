#include "edit_textures.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "check_archive.h"
#include "content/content_error.h"
#include "content/entry_content.h"
#include "content/texture_encoder.h"
#include "game/game_profile.h"
#include "platform/cp1252.h"
#include "platform/file.h"

#include <functional>

namespace dunvik {
namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// A PNG file is read whole; none of the games' textures comes near this.
constexpr std::int64_t LargestPng = std::int64_t{256} << 20;

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    RequireRegularFile(path);
    File file = File::OpenRead(path);
    std::int64_t size = file.Size();
    if (size > LargestPng)
        Refuse("Le fichier '" + PrintableUtf8(path) + "' est trop gros pour une image de texture.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

DictionaryEdit OpenDictionary(const Archive& archive, std::int32_t index)
{
    std::vector<std::uint8_t> bytes = EntryDataReader(archive).ReadWhole(index);
    ContentType type = TypeOf(bytes);
    if (type != ContentType::TextureDictionary)
        Refuse(DescribeEntry(index, archive.Entry(index)) +
               " n'est pas un dictionnaire de textures (type : " + TypeName(type) + ").");
    try {
        return DictionaryEdit::Open(bytes);
    } catch (const ContentError& error) {
        Refuse(DescribeEntry(index, archive.Entry(index)) + " ne peut pas être changée : " + error.what());
    }
}

// Every file read and put before the archive is touched: a bad file refuses the whole change.
TexturePutCount PutFiles(DictionaryEdit& dictionary, const std::vector<TextureFile>& files, const TextureChoice& choice)
{
    TexturePutCount count;
    for (const auto& [path, name] : files) {
        std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        try {
            if (dictionary.Put(name, ReadPng(bytes), choice))
                ++count.replaced;
            else
                ++count.added;
        } catch (const ContentError& error) {
            Refuse("Fichier '" + PrintableUtf8(path) + "' : " + error.what());
        }
    }
    return count;
}

void Apply(const std::function<void()>& change)
{
    try {
        change();
    } catch (const ContentError& error) {
        Refuse(error.what());
    }
}

}  // namespace

std::string TextureNameOfFile(const std::string& path)
{
    std::string file = FileNameOf(path);
    std::size_t dot = file.rfind('.');
    std::string name = NameToCp1252(dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
    try {
        RequireTextureName(name);
    } catch (const ContentError& error) {
        Refuse("Fichier '" + PrintableUtf8(path) + "' : " + error.what());
    }
    return name;
}

std::vector<TextureFile> TextureFiles(const std::vector<std::string>& pngFiles)
{
    std::vector<TextureFile> files;
    for (const std::string& path : pngFiles)
        files.push_back({path, TextureNameOfFile(path)});
    return files;
}

TexturePutCount PutTextures(Archive& archive, std::int32_t index, const std::vector<TextureFile>& files,
                            const TextureChoice& choice)
{
    DictionaryEdit dictionary = OpenDictionary(archive, index);
    TexturePutCount count = PutFiles(dictionary, files, choice);
    archive.PutEntryData(index, dictionary.Bytes());
    return count;
}

Game GameForNewDictionary(const Archive& archive) { return ArchiveCheck(archive).GameToCheck(); }

void PutTexturesInNewDictionary(Archive& archive, const std::string& entryName, std::optional<Game> game,
                                const std::vector<std::string>& pngFiles, const TextureChoice& choice)
{
    RequireEntryName(entryName, archive.Form());
    if (!archive.EntriesNamed(entryName).empty())
        Refuse("L'archive tient déjà une entrée '" + DisplayName(entryName) + "'.");
    Game chosen = game.value_or(GameForNewDictionary(archive));
    if (chosen == Game::Unknown)
        Refuse("Le contenu de l'archive ne dit pas pour quel jeu elle est faite : précisez --game=III, --game=VC "
               "ou --game=SA.");
    const GameProfile& profile = ProfileOf(chosen);
    DictionaryEdit dictionary =
        DictionaryEdit::New(chosen, EncodeStamp(profile.renderWareVersion), profile.texturePlatform);
    PutFiles(dictionary, TextureFiles(pngFiles), choice);
    archive.AddEntryData(entryName, dictionary.Bytes());
}

void RemoveTextures(Archive& archive, std::int32_t index, const std::vector<std::string>& names)
{
    DictionaryEdit dictionary = OpenDictionary(archive, index);
    Apply([&] { dictionary.Remove(names); });
    archive.PutEntryData(index, dictionary.Bytes());
}

void RenameTexture(Archive& archive, std::int32_t index, const std::string& name, const std::string& newName)
{
    DictionaryEdit dictionary = OpenDictionary(archive, index);
    Apply([&] { dictionary.Rename(name, newName); });
    archive.PutEntryData(index, dictionary.Bytes());
}

}  // namespace dunvik
