#include "content_commands.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "archive_commands.h"
#include "content/entry_content.h"
#include "content/game_view.h"
#include "content/texture.h"
#include "entry_output.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "selectors.h"

namespace dunvik {
namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

EntryContent ReadEntryContent(const Archive& archive, std::int32_t index, std::vector<std::uint8_t>& bytes)
{
    bytes = EntryDataReader(archive).ReadWhole(index);
    try {
        return ReadContent(bytes);
    } catch (const ContentError& error) {
        Refuse(DescribeEntry(index, archive.Entry(index)) + " est endommagée : " + error.what());
    }
}

void PrintJson(const EntryContent& content, std::int32_t index, const ArchiveEntry& entry, std::ostream& out)
{
    out << "{\"index\":" << index << ",\"name\":" << JsonString(Cp1252ToUtf8(entry.Name()))
        << ",\"type\":" << JsonString(TypeName(content.type));
    if (content.stamp.stamp != 0)
        out << ",\"game\":" << JsonString(GameName(content.stamp.game))
            << ",\"version\":" << JsonString(VersionText(content.stamp.version));
    if (content.type == ContentType::TextureDictionary) {
        out << ",\"textures\":[";
        const char* separator = "";
        for (const TextureInfo& texture : content.dictionary.textures) {
            out << separator << "{\"name\":" << JsonString(Cp1252ToUtf8(texture.name))
                << ",\"mask\":" << JsonString(Cp1252ToUtf8(texture.mask)) << ",\"width\":" << texture.width
                << ",\"height\":" << texture.height << ",\"depth\":" << texture.depth
                << ",\"format\":" << JsonString(FormatName(texture)) << ",\"mipmaps\":" << texture.mipmaps
                << ",\"alpha\":" << (texture.hasAlpha ? "true" : "false") << '}';
            separator = ",";
        }
        out << ']';
    }
    out << ",\"summary\":[";
    const char* separator = "";
    for (const std::string& line : Summary(content)) {
        out << separator << JsonString(line);
        separator = ",";
    }
    out << "]}\n";
}

}  // namespace

void ShowEntry(const Archive& archive, std::int32_t index, bool json, std::ostream& out)
{
    std::vector<std::uint8_t> bytes;
    EntryContent content = ReadEntryContent(archive, index, bytes);
    const ArchiveEntry& entry = archive.Entry(index);
    if (json) {
        PrintJson(content, index, entry, out);
        return;
    }
    out << "Entrée #" << index << " '" << DisplayName(entry.Name()) << "' (" << SizeColumn(entry) << ")\n";
    for (const std::string& line : Summary(content))
        out << line << '\n';
}

void WriteTextures(const Archive& archive, std::int32_t index, const std::string& folder)
{
    std::vector<std::uint8_t> bytes;
    EntryContent content = ReadEntryContent(archive, index, bytes);
    if (content.type != ContentType::TextureDictionary)
        Refuse(DescribeEntry(index, archive.Entry(index)) +
               " n'est pas un dictionnaire de textures (type : " + TypeName(content.type) + ").");
    std::vector<FileIdentity> archiveFiles;
    for (const std::string& file : archive.Files())
        archiveFiles.push_back(IdentityOf(file));
    std::string problems;
    for (const TextureInfo& texture : content.dictionary.textures) {
        std::string name = texture.name + ".png";
        // The rules of extract: no name may lead out of the folder.
        if (!IsExtractableName(name)) {
            problems += "Texture '" + DisplayName(texture.name) + "' : nom qui ne peut pas être un nom de fichier.\n";
            continue;
        }
        try {
            WritePng(folder + Cp1252ToUtf8(name), DecodeTexture(bytes, texture), archiveFiles);
        } catch (const ContentError& error) {
            problems += "Texture '" + DisplayName(texture.name) + "' : " + error.what() + "\n";
        }
    }
    if (!problems.empty()) {
        problems.pop_back();
        Refuse(problems);
    }
}

void CheckShow(const Invocation& call) { CheckSelectors({call.words[1]}); }

int RunShow(Context& context)
{
    Archive archive = context.OpenArchive();
    ShowEntry(archive, SelectOne(archive, context.call.words[1]), context.call.format == Format::Json, context.out);
    return 0;
}

void CheckTextures(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    if (!IsFolder(call.words[2]))
        throw CliFailure{"Dossier introuvable : " + PrintableUtf8(call.words[2])};
}

int RunTextures(Context& context)
{
    Archive archive = context.OpenArchive();
    WriteTextures(archive, SelectOne(archive, context.call.words[1]), ExtractionFolder(context.call.words[2]));
    return 0;
}

std::vector<std::string> EntryTypes(const Archive& archive, const std::vector<std::int32_t>& indices)
{
    EntryDataReader reader(archive);
    std::vector<std::string> types;
    types.reserve(indices.size());
    for (std::int32_t index : indices)
        types.push_back(TypeName(TypeOf(reader.Read(index, SectorSize))));
    return types;
}

std::vector<Finding> GameFindings(const Archive& archive, const std::string& gameText, Game folderGame)
{
    EntryDataReader reader(archive);
    Game game = Game::Unknown;
    if (!gameText.empty()) {
        std::optional<Game> named = ParseGame(gameText);
        if (!named)
            Refuse("Jeu inconnu : " + PrintableUtf8(gameText) + " (III, VC ou SA).");
        game = *named;
    } else if (folderGame != Game::Unknown) {
        game = folderGame;
    } else {
        game = DefaultGame(archive, reader);
        if (game == Game::Unknown)
            Refuse("Le contenu de l'archive ne dit pas pour quel jeu elle est faite : précisez --game=III, --game=VC "
                   "ou --game=SA.");
    }
    return GameViewFindings(archive, game, reader);
}

}  // namespace dunvik
