#include "content_commands.h"

#include "archive/text.h"
#include "archive_commands.h"
#include "content/entry_content.h"
#include "content/texture.h"
#include "entry_output.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "selectors.h"
#include "usecases/export_textures.h"
#include "usecases/read_entry.h"

namespace dunvik {
namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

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
    const ArchiveEntry& entry = archive.Entry(index);
    if (json) {
        PrintJson(content, index, entry, out);
        return;
    }
    out << "Entrée #" << index << " '" << DisplayName(entry.Name()) << "' (" << SizeColumn(entry) << ")\n";
    for (const std::string& line : Summary(content))
        out << line << '\n';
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

// The textures that could not be written are refused together, each with its reason, once the
// others are written.
int RunTextures(Context& context)
{
    Archive archive = context.OpenArchive();
    std::string problems;
    for (const TextureProblem& problem :
         ExportTextures(archive, SelectOne(archive, context.call.words[1]), ExtractionFolder(context.call.words[2])))
        problems +=
            (problems.empty() ? "" : "\n") + ("Texture '" + DisplayName(problem.name) + "' : " + problem.reason);
    if (!problems.empty())
        Refuse(problems);
    return 0;
}

}  // namespace dunvik
