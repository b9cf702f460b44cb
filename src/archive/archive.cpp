#include "archive.h"

#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "text.h"
#include "two_file_format.h"
#include "ver2_format.h"

namespace dunvik {

// A directory file that belongs to the data file makes it a two-file archive, whatever the data
// file starts with; without one, the VER2 mark makes it a one-file archive. Anything else is left to
// the two-file format, which refuses it for its missing directory.
std::unique_ptr<ArchiveFormat> FormatOf(const std::string& imgPath)
{
    std::string dirPath = FindFileIgnoringAsciiCase(DirPathFor(imgPath));
    if (!FileExists(dirPath) && FileExists(imgPath) && StartsWithVer2Mark(imgPath))
        return std::make_unique<Ver2Format>(imgPath);
    return std::make_unique<TwoFileFormat>(imgPath, dirPath);
}

Archive::Archive(std::unique_ptr<ArchiveFormat> format) : format_(std::move(format)) {}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Archive Archive::Open(const std::string& imgPath)
{
    Archive archive(FormatOf(imgPath));
    archive.repaired_ = archive.format_->Recover();
    archive.entries_ = archive.format_->ReadDirectory();
    return archive;
}

const std::string& Archive::ImgFile() const { return format_->DataFile(); }

std::vector<std::int32_t> Archive::EntriesNamed(std::string_view name) const
{
    std::vector<std::int32_t> found;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (EqualsIgnoringAsciiCase(EntryName(Entry(i)), name))
            found.push_back(i);
    return found;
}

void Archive::RequireUnchanged() const
{
    if (!format_->DirectoryIsUnchanged(entries_))
        throw ArchiveError(
            ArchiveError::Kind::Changed,
            "L'archive a été modifiée par un autre programme. Elle a été rechargée ; rien n'a été changé.");
}

WriterLock Archive::LockForChange(ChangedParts parts)
{
    WriterLock lock;
    format_->Lock(lock, parts);
    RequireUnchanged();
    return lock;
}

std::vector<Finding> Archive::Check() const
{
    std::vector<Finding> findings = format_->LayoutFindings();
    std::int64_t imgSize = FileExists(ImgFile()) ? File::OpenRead(ImgFile()).Size() : -1;
    std::vector<Finding> entries = EntryFindings(entries_, imgSize, format_->FirstDataSector(entries_.size()));
    findings.insert(findings.end(), entries.begin(), entries.end());
    return findings;
}

void Archive::RequireEntryFits(const std::string& path, std::int64_t length) const
{
    std::int64_t most = format_->MaxEntrySectors();
    if (SectorsFor(length) > most)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le fichier '" + PrintableUtf8(path) +
                               "' est trop gros pour cette archive : une entrée y compte au plus " +
                               std::to_string(most) + " secteurs de 2048 octets.");
}

void RequireEntryName(std::string_view name)
{
    if (name.size() > NameSize)
        throw ArchiveError(ArchiveError::Kind::Refused, "Les noms ont une longueur maximum de 24");
}

}  // namespace dunvik
