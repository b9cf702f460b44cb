#include "content_commands.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "archive_commands.h"
#include "content/entry_content.h"
#include "content/texture.h"
#include "entry_output.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "selectors.h"

#include <set>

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

void PrintJson(const EntryContent& content, std::int32_t index, const TDirEntry& entry, std::ostream& out)
{
    out << "{\"index\":" << index << ",\"name\":" << JsonString(Cp1252ToUtf8(EntryName(entry)))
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
                << ",\"alpha\":" << (texture.hasAlpha && DrawnWithAlpha(texture) ? "true" : "false")
                << ",\"platform\":" << JsonString(PlatformName(texture.platform)) << '}';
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
    const TDirEntry& entry = archive.Entry(index);
    if (json) {
        PrintJson(content, index, entry, out);
        return;
    }
    out << "Entrée #" << index << " '" << DisplayName(EntryName(entry)) << "' (" << SizeColumn(entry) << ")\n";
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
    // The names already written, in capitals: two textures whose names differ only by case would be
    // one file where case is ignored, and the games take them for one texture.
    std::set<std::string> written;
    for (const TextureInfo& texture : content.dictionary.textures) {
        std::string name = texture.name + ".png";
        std::string problem;
        // The rules of extract, and no hidden file: no name may lead out of the folder or hide there.
        if (!IsExtractableName(texture.name) || texture.name.front() == '.' || !IsExtractableName(name))
            problem = "nom qui ne peut pas être un nom de fichier.";
        else if (!written.insert(AsciiUpperText(name)).second)
            problem = "même nom de fichier qu'une texture précédente (casse ignorée) : non écrite.";
        else
            try {
                WriteTexturePng(folder + Cp1252ToUtf8(name), bytes, texture, archiveFiles);
            } catch (const ContentError& error) {
                problem = error.what();
            } catch (const IoError& error) {
                // A full disk stops every texture alike; a name the folder refuses stops only its own.
                if (error.code() == IoError::DiskFull)
                    throw;
                problem = ErrorBoxText(error);
            }
        if (!problem.empty())
            problems += "Texture '" + DisplayName(texture.name) + "' : " + problem + "\n";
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

}  // namespace dunvik
