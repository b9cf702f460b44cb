#include "export_textures.h"

#include "archive/archive_error.h"
#include "archive/text.h"
#include "content/texture.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "read_entry.h"

namespace dunvik {

std::vector<TextureProblem> ExportTextures(const Archive& archive, std::int32_t index, const std::string& folder)
{
    std::vector<std::uint8_t> bytes;
    EntryContent content = ReadEntryContent(archive, index, bytes);
    if (content.type != ContentType::TextureDictionary)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           DescribeEntry(index, archive.Entry(index)) +
                               " n'est pas un dictionnaire de textures (type : " + TypeName(content.type) + ").");
    std::vector<FileIdentity> archiveFiles;
    for (const std::string& file : archive.Files())
        archiveFiles.push_back(IdentityOf(file));
    std::vector<TextureProblem> problems;
    for (const TextureInfo& texture : content.dictionary.textures) {
        std::string name = texture.name + ".png";
        // The rules of extract: no name may lead out of the folder.
        if (!IsExtractableName(name)) {
            problems.push_back({texture.name, "nom qui ne peut pas être un nom de fichier."});
            continue;
        }
        try {
            WritePng(folder + Cp1252ToUtf8(name), DecodeTexture(bytes, texture), archiveFiles);
        } catch (const ContentError& error) {
            problems.push_back({texture.name, error.what()});
        }
    }
    return problems;
}

}  // namespace dunvik
