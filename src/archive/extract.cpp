#include "archive.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "sector_copy.h"
#include "text.h"

namespace dunvik {

void Archive::Extract(const std::vector<std::int32_t>& indices, const std::string& folder, Progress& progress)
{
    // Held open for the whole extraction, so no writer can move the data meanwhile; and the data read
    // must be those the directory in memory names.
    RequireDataFile();
    File img = OpenArchiveFile(ImgFile());
    RequireUnchanged(Purpose::Read);
    // An entry named like one of the archive's own files must not overwrite it. They are told by the
    // handles held open until the end, whose files cannot go meanwhile: a file removed after a look
    // by name could give its inode to an output, which would then be refused.
    std::vector<File> held;
    std::vector<FileIdentity> archiveFiles;
    for (const std::string& file : format_->OwnFiles()) {
        if (file == ImgFile()) {
            archiveFiles.push_back(IdentityOf(img));
        } else if (FileExists(file)) {
            held.push_back(OpenArchiveFile(file));
            archiveFiles.push_back(IdentityOf(held.back()));
        }
    }
    RemoveDeadOutputWorkFiles(folder);
    int total = static_cast<int>(indices.size());
    int done = 0;
    for (std::int32_t index : indices) {
        ++done;
        progress.Report(ProgressText("Extraction... ", done, total), done, total);
        progress.CheckCancelled();
        DoExtractFile(img, index, folder, archiveFiles);
        progress.Report("Fichier(s) extrait.", done, total);
    }
}

void Archive::DoExtractFile(File& img, std::int32_t index, const std::string& folder,
                            const std::vector<FileIdentity>& archiveFiles)
{
    const ArchiveEntry& entry = Entry(index);
    std::string_view name = entry.Name();
    // A name must never lead the output out of the chosen folder. An empty name makes the output
    // path the folder itself, which cannot be opened as a file.
    if (name.empty())
        throw IoError(IoError::AccessDenied);
    if (!IsExtractableName(name))
        throw IoError(IoError::BadFileName);
    // Data the file does not hold are refused before any output is touched.
    RequireDataInside(index, img.Size());
    // Written beside and put in place once whole: a file cut short never passes for a whole one, and
    // a file that was there before stays as it was.
    OutputFile output(folder + Cp1252ToUtf8(name), archiveFiles);
    if (entry.DataLength() > 0) {
        img.Seek(entry.start);
        CopyEntryData(img, output.Data(), entry.DataLength());
    }
    output.Commit();
}

}  // namespace dunvik
