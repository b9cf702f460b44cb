#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "text.h"
#include "ver2_format.h"

#include <cerrno>
#include <filesystem>

namespace dunvik {
namespace {

void RequireAbsent(const std::string& path)
{
    std::error_code unknown;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, unknown)))
        throw ArchiveError(ArchiveError::Kind::Refused, "Le fichier existe déjà : " + PrintableUtf8(path));
}

// Writes `bytes` under `temporary`, flushes it and gives it the name `target` without replacing
// anything there; the folder is flushed after.
void PutInPlace(const std::string& temporary, const std::string& target, const std::string& bytes)
{
    {
        File file = File::Create(temporary);
        file.Write(bytes.data(), bytes.size());
        file.Flush();
    }
    if (!RenameFile(temporary, target)) {
        int failure = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        RequireAbsent(target);  // another program made it meanwhile
        ThrowErrno(failure);
    }
    FlushFolder(FolderOf(target));
}

}  // namespace

void CreateArchive(const std::string& imgPath, bool ver2)
{
    WorkFiles work(imgPath);
    RequireAbsent(imgPath);
    if (ver2) {
        // The header and an empty directory, in the sector they take.
        std::string bytes = Ver2Format::Encode({});
        bytes.resize(SectorSize, '\0');
        PutInPlace(work.newImg, imgPath, bytes);
        return;
    }
    std::string dirPath = FindFileIgnoringAsciiCase(DirPathFor(imgPath));
    RequireAbsent(dirPath);
    // The directory last: until it is there, no archive is.
    PutInPlace(work.newImg, imgPath, {});
    try {
        PutInPlace(work.newDir, dirPath, {});
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(imgPath, ignored);
        throw;
    }
}

}  // namespace dunvik
