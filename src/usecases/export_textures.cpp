#include "export_textures.h"

#include "archive/archive_error.h"
#include "archive/text.h"
#include "content/texture.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "read_entry.h"

#include <algorithm>
#include <set>

namespace dunvik {

std::vector<TextureProblem> ExportTextures(const Archive& archive, std::int32_t index, const std::string& folder,
                                           const std::vector<std::size_t>& only)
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
    RemoveDeadOutputWorkFiles(folder);
    std::vector<TextureProblem> problems;
    // The names already written, in capitals: two textures whose names differ only by case would be
    // one file where case is ignored, and the games take them for one texture.
    std::set<std::string> written;
    for (std::size_t position = 0; position < content.dictionary.textures.size(); ++position) {
        if (!only.empty() && std::find(only.begin(), only.end(), position) == only.end())
            continue;
        const TextureInfo& texture = content.dictionary.textures[position];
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
            problems.push_back({texture.name, problem});
    }
    return problems;
}

}  // namespace dunvik
