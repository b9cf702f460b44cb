#include "archive.h"

#include "format_table.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "shared_work.h"
#include "text.h"

#include <algorithm>
#include <cerrno>

namespace dunvik {
namespace {

const char* const ReadOnlyFormText = "Cette forme d'archive ne peut qu'être lue.";

}  // namespace

// Anything no row claims is left to the form that refuses it with the reason. Linked files are the
// files their links name.
std::unique_ptr<ArchiveFormat> FormatOf(const std::string& imgPath)
{
    ArchivePaths paths = ResolveArchivePaths(imgPath);
    return FormatFor(paths).open(paths);
}

bool IsArchiveOfKnownFormat(const std::string& imgPath)
{
    return FormatClaiming(ResolveArchivePaths(imgPath)) != nullptr;
}

void CreateArchive(const std::string& imgPath, const FormatRow& form)
{
    if (!form.create)
        throw ArchiveError(ArchiveError::Kind::Refused, ReadOnlyFormText);
    form.create(imgPath);
}

Archive::Archive(std::unique_ptr<ArchiveFormat> format) : format_(std::move(format)) {}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Archive Archive::Open(const std::string& imgPath) { return Open(FormatOf(imgPath)); }

Archive Archive::Open(std::unique_ptr<ArchiveFormat> format)
{
    Archive archive(std::move(format));
    archive.sharedWorkSettled_ = SettleSharedWork(archive.format_->DataFile());
    WorkFiles work(archive.format_->DataFile());
    bool failedBefore = Ownership(archive.format_->DataFile()).Ours(work.failed);
    archive.repaired_ = archive.format_->Recover();
    archive.repairedAfterFailure_ = archive.repaired_ && failedBefore;
    archive.entries_ = archive.format_->ReadDirectory();
    return archive;
}

const std::string& Archive::ImgFile() const { return format_->DataFile(); }

std::string Archive::RepairText() const
{
    if (!repaired_)
        return {};
    return repairedAfterFailure_ ? "Archive réparée : une commande qui avait échoué après avoir fait son changement "
                                   "a été terminée."
                                 : "Archive réparée après une interruption.";
}

std::vector<std::int32_t> Archive::EntriesNamed(std::string_view name) const
{
    std::vector<std::int32_t> found;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (EqualsIgnoringAsciiCase(Entry(i).Name(), name))
            found.push_back(i);
    return found;
}

std::vector<std::string> Archive::LeftoverNotices() const
{
    std::vector<std::string> notices;
    for (const std::string& leftover : format_->UnusableLeftovers())
        notices.push_back(UnusableLeftoverText(leftover));
    return notices;
}

bool Archive::HeldByAnotherProgram() const
{
    // Tries to open each file that exists. Only EWOULDBLOCK means that another program holds it;
    // other errors go on to the caller rather than pass for a file in use. The answer is true only
    // for that moment, so a change must still take its own lock.
    try {
        for (const std::string& file : Files())
            if (FileExists(file))
                OpenArchiveFile(file);
    } catch (const IoError& error) {
        if (error.code() == EWOULDBLOCK)
            return true;
        throw;
    }
    return false;
}

void Archive::RequireUnchanged(Purpose purpose) const
{
    // A command that died after the archive was read left work files: nothing may build on what it
    // left torn before the next open has finished or undone it; what recovery cannot use keeps any
    // change away, named.
    std::vector<std::string> leftovers = format_->InterruptedWork();
    // Those of a command still at work, which holds them locked, are its own: the archive is in use.
    if (std::any_of(leftovers.begin(), leftovers.end(), IsHeldByAnotherProgram))
        ThrowArchiveInUse();
    if (!leftovers.empty()) {
        std::vector<std::string> unusable = format_->UnusableLeftovers();
        bool repairable = unusable.size() < leftovers.size();
        if (repairable || purpose == Purpose::Change) {
            std::string named = UnusableLeftoversText(unusable);
            if (!repairable)
                throw ArchiveError(ArchiveError::Kind::Refused, named + "Rien n'a été changé.");
            // Nothing is repaired here: the front end opens the archive again, which repairs it.
            throw ArchiveError(ArchiveError::Kind::Changed,
                               unusable.empty() ? "Une commande interrompue avait laissé l'archive à réparer : elle a "
                                                  "été réparée et rechargée ; la commande n'a rien fait."
                                                : named + "Rien n'a été changé.");
        }
    }
    if (!format_->DirectoryIsUnchanged(entries_))
        throw ArchiveError(
            ArchiveError::Kind::Changed,
            "L'archive a été modifiée par un autre programme. Elle a été rechargée ; rien n'a été changé.");
}

ArchiveChanges& Archive::Changes() const
{
    ArchiveChanges* changes = format_->Changes();
    if (!changes)
        throw ArchiveError(ArchiveError::Kind::Refused, ReadOnlyFormText);
    return *changes;
}

WriterLock Archive::LockForChange(ChangedParts parts, InUseText telling)
{
    Changes().RequireChangeable();
    const std::string& img = ImgFile();
    const std::string& dir = format_->DirectoryFile();
    bool ownText = telling == InUseText::FilesOwn;
    if (!ownText)
        RequireDataFile();
    // A read-only directory file would refuse the last write of a change of the whole archive:
    // refused now, with the error that write gives.
    if (parts.data && parts.directory && dir != img && IsReadOnly(dir))
        throw IoError(IoError::AccessDenied);
    auto refuse = [&](const std::string& file) {
        if (!ownText)
            ThrowArchiveInUse();
        throw ArchiveError(ArchiveError::Kind::InUse, file == img ? DataFileInUseText : DirFileInUseText);
    };
    if (ownText && parts.data) {
        if (!FileExists(img))
            refuse(img);
        if (IsReadOnly(img))
            throw IoError(IoError::AccessDenied);  // as every command that writes the data file
    }
    // A directory inside the data file is told as the data file.
    if (ownText && parts.directory && (dir == img ? !FileExists(img) || IsReadOnly(img) : !IsFileFree(dir)))
        refuse(dir);
    // Every change takes the lock on every file of the archive, in the same order, whichever of them
    // it writes: two commands that meet are refused at once, and a command holding them all knows that
    // the work files it finds were left by one that died.
    WriterLock lock;
    for (const std::string& file : format_->OwnFiles())
        if ((ownText && IdentityOf(file).size < 0) || !lock.Lock(file))
            refuse(file);
    RequireUnchanged(Purpose::Change);
    return lock;
}

void Archive::RequireDataFile() const
{
    if (IdentityOf(ImgFile()).size < 0)
        throw ArchiveError(ArchiveError::Kind::Refused, MissingDataFileText(ImgFile()));
}

std::vector<Finding> InterruptedWorkFindings(const ArchiveFormat& format)
{
    std::vector<std::string> unusable = format.UnusableLeftovers();
    std::vector<Finding> findings;
    // Each leftover gives one finding, depending on whether the next open can deal with it or it
    // will stay in the way.
    for (const std::string& path : format.InterruptedWork()) {
        if (std::find(unusable.begin(), unusable.end(), path) != unusable.end())
            findings.push_back({"unusable-leftover", UnusableLeftoverText(path)});
        else
            findings.push_back(
                {"interrupted", "Reste d'une commande interrompue : " + path +
                                    " (la prochaine ouverture de l'archive la terminera ou l'annulera)."});
    }
    return findings;
}

std::vector<Finding> Archive::Check() const
{
    std::vector<Finding> findings = format_->LayoutFindings();
    std::int64_t imgSize = FileExists(ImgFile()) ? File::OpenRead(ImgFile()).Size() : -1;
    std::vector<Finding> entries = EntryFindings(entries_, imgSize, format_->FirstDataUnit(entries_.size()), Form());
    findings.insert(findings.end(), entries.begin(), entries.end());
    return findings;
}

void Archive::RequireDataInside(std::int32_t index, std::int64_t imgSize) const
{
    const ArchiveEntry& entry = Entry(index);
    std::int64_t length = entry.DataLength();
    if (length == 0)
        return;
    std::int64_t start = entry.start;
    if (start < 0)
        throw ArchiveError(ArchiveError::Kind::Refused, DescribeEntry(index, entry) + " a un offset négatif.");
    if (start + length > imgSize)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           DescribeEntry(index, entry) + " dépasse la fin du fichier IMG.");
}

void Archive::RequireEntryFits(const std::string& path, std::int64_t length) const
{
    std::int64_t most = Form().largestEntry / SectorSize;
    if (length > Form().largestEntry)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Le fichier '" + PrintableUtf8(path) +
                               "' est trop gros pour cette archive : une entrée y compte au plus " +
                               std::to_string(most) + " secteurs de 2048 octets.");
}

void RequireRegularFile(const std::string& path)
{
    // A negative size means that nothing is there. This test comes first because the next one also
    // fails for a missing path, which would then be told as not being an ordinary file.
    if (QueryFileSize(path) < 0)
        throw ArchiveError(ArchiveError::Kind::Refused, "Fichier introuvable : " + PrintableUtf8(path));
    if (!FileExists(path))
        throw ArchiveError(ArchiveError::Kind::Refused, "Pas un fichier ordinaire : " + PrintableUtf8(path));
}

std::string LongestNameRule(const FormatRow& form)
{
    return "les noms ont une longueur maximum de " + std::to_string(form.longestName);
}

void RequireEntryName(std::string_view name, const FormatRow& form)
{
    if (name.size() > form.longestName)
        throw ArchiveError(ArchiveError::Kind::Refused, "L" + LongestNameRule(form).substr(1));
}

}  // namespace dunvik
