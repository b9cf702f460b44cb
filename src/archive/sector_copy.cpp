#include "sector_copy.h"

#include "archive_error.h"
#include "platform/io_error.h"

#include <algorithm>

namespace dunvik {

void CopyEntryData(File& from, File& to, std::int64_t wanted)
{
    if (wanted <= 0)
        return;
    std::int64_t copied = CopyBytes(from, to, wanted);
    if (copied < wanted) {
        if (std::int64_t partial = copied % SectorSize)
            to.Truncate(to.Position() - partial);
        throw IoError(IoError::ReadPastEnd);
    }
}

void RequireOutsideArchive(const File& source, const std::string& sourcePath,
                           const std::vector<std::string>& archiveFiles)
{
    // Compares file identities rather than paths, so another spelling or a link to the same file
    // is caught too.
    FileIdentity identity = IdentityOf(source);
    if (std::any_of(archiveFiles.begin(), archiveFiles.end(),
                    [&](const std::string& file) { return SameFile(identity, IdentityOf(file)); }))
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le fichier '" + sourcePath + "' est un des deux fichiers de l'archive.");
}

void WriteZeros(File& to, std::int64_t count)
{
    static const char zeros[64 * 1024] = {};
    while (count > 0) {
        // 150 KiB goes out as 64, 64 and 22 KiB; a count of zero or less writes nothing.
        auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof zeros));
        to.Write(zeros, chunk);
        count -= static_cast<std::int64_t>(chunk);
    }
}

}  // namespace dunvik
