#include "archive.h"

#include "platform/ascii.h"
#include "platform/file.h"
#include "text.h"
#include "two_file_format.h"

namespace dunvik {

std::unique_ptr<ArchiveFormat> FormatOf(const std::string& imgPath)
{
    return std::make_unique<TwoFileFormat>(imgPath, FindFileIgnoringAsciiCase(DirPathFor(imgPath)));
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
    std::vector<Finding> entries = EntryFindings(entries_, imgSize);
    findings.insert(findings.end(), entries.begin(), entries.end());
    return findings;
}

void RequireEntryName(std::string_view name)
{
    if (name.size() > NameSize)
        throw ArchiveError(ArchiveError::Kind::Refused, "Les noms ont une longueur maximum de 24");
}

}  // namespace dunvik
