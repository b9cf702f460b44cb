/*
 * Opens an archive made of an IMG data file and a DIR directory file, guards each change to it,
 * and reloads it when the files on disk have moved on. An open closes the current archive, repairs
 * interrupted work, vets the two paths, then reads the directory into `Archive.Entries` and
 * records its identity in `loadedDir_`. `LockForChange` later compares the disk with those two
 * before a command may write. When they differ, it gives up its lock, reopens the archive and
 * makes the command stop.
 */
#include "archive.h"

#include "platform/collation.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "recovery.h"
#include "text.h"

#include <cerrno>
#include <cstring>

namespace dunvik {

const char* const PublisherLabel = "Atelier Dunvik";

namespace {

// Why a pair of paths cannot be opened as an archive; empty when it can.
std::string RefusalToOpen(const std::string& imgPath, const std::string& dirPath)
{
    // A missing IMG is not refused here: a negative size skips the next test, and only something
    // that has a size without being an ordinary file is turned away.
    if (!FileExists(dirPath))
        return "Impossibler de trouver le fichier DIR!\n\n[" + dirPath + "]";
    FileIdentity img = IdentityOf(imgPath);
    if (img.size >= 0 && !FileExists(imgPath))
        return "Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + imgPath + "]";
    if (SameFile(img, IdentityOf(dirPath)))
        return "Le fichier IMG et le fichier DIR sont le même fichier.\n\n[" + imgPath + "]";
    return {};
}

const char* const ImgInUse = "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...";
const char* const DirInUse = "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie...";

}  // namespace

ArchiveEditor::ArchiveEditor(FrontEnd& ui, TOptions& options) : Options(options), ui_(ui) {}

ArchiveEditor::~ArchiveEditor() = default;

// `path` is taken by value because the reloads pass `Archive.ImgFile`, which `CloseArchive` clears
// before the path is resolved.
void ArchiveEditor::DoOpenArchive(std::string path)
{
    BusyState busy(ui_);
    CloseArchive();
    ArchivePaths paths = ResolveArchivePaths(path);
    Archive.ImgFile = std::move(paths.img);
    Archive.DirFile = std::move(paths.dir);
    // Recovery comes before the checks and the read, so that both see the files as recovery left
    // them.
    bool repaired = false;
    try {
        repaired = RecoverInterruptedWork(Archive.ImgFile, Archive.DirFile);
    } catch (...) {
        Archive = TGTA3Archive{};
        throw;
    }
    if (std::string refusal = RefusalToOpen(Archive.ImgFile, Archive.DirFile); !refusal.empty()) {
        Archive = TGTA3Archive{};
        ui_.ShowError(refusal);
        return;
    }
    try {
        File dir = OpenArchiveFile(Archive.DirFile);
        // The division drops a trailing partial record: a file of three and a half records gives
        // 3. The count is checked against the limit before any memory is taken for the entries.
        std::int64_t records = dir.Size() / static_cast<std::int64_t>(sizeof(TDirEntry));
        if (records > MaxEntryCount) {
            // Copied first, since the reset on the next line empties the path that the message
            // names.
            std::string path = Archive.DirFile;
            Archive = TGTA3Archive{};
            ui_.ShowError("Fichier DIR trop grand : une archive compte au plus " + std::to_string(MaxEntryCount) +
                          " entrées.\n\n[" + path + "]");
            return;
        }
        auto count = static_cast<std::int32_t>(records);
        Archive.Entries.assign(static_cast<std::size_t>(count), TDirEntry{});
        Archive.Count = count;
        dir.ReadExact(Archive.Entries.data(), Archive.Entries.size() * sizeof(TDirEntry));
        // Taken from the open file rather than from its path, so it describes the very file whose
        // records were just read.
        loadedDir_ = IdentityOf(dir);
        dir.Close();
    } catch (...) {
        Archive = TGTA3Archive{};  // closed, as the close step above left it
        throw;
    }
    Archive.Loaded = true;
    UpdateDisplay();
    ui_.SetCaption("Dunvik - " + FileNameOf(Archive.ImgFile) + " - " + PublisherLabel);
    ui_.Status("Archive chargée.");
    if (repaired)
        ui_.ShowNotice("Archive réparée après une interruption.");
    // Such leftovers do not prevent the open, but `LockForChange` refuses changes for as long as
    // they remain.
    for (const std::string& leftover : UnusableLeftovers(Archive.ImgFile, Archive.DirFile))
        ui_.ShowNotice(UnusableLeftoverText(leftover));
}

// Returns a lock only when the directory on disk is known to be the loaded one. An empty result
// means that the user has already been told why, so the caller just stops; other failures are
// thrown. Each early return drops the locks taken so far.
std::optional<WriterLock> ArchiveEditor::LockForChange(ChangedFiles files)
{
    if (std::string refusal = RefusalToChange(Archive.ImgFile, Archive.DirFile); !refusal.empty()) {
        ui_.ShowError(refusal);
        return std::nullopt;
    }
    std::optional<WriterLock> lock(std::in_place);
    // A file that another program holds: the command's own box, or the in-use text as an error.
    auto refuse = [&](const char* inUse) {
        if (!files.showInUse)
            ThrowArchiveInUse();
        ui_.ShowError(inUse);
        return std::nullopt;
    };
    if (files.img) {
        // With `showInUse`, a missing IMG gets the same text as one that another program holds.
        if (files.showInUse && !FileExists(Archive.ImgFile))
            return refuse(ImgInUse);
        if (files.showInUse && IsReadOnly(Archive.ImgFile))
            throw IoError(IoError::AccessDenied);  // as every command that writes the data file
        if (!lock->Lock(Archive.ImgFile))
            return refuse(ImgInUse);
    }
    if (files.dir) {
        if (files.showInUse && !IsFileFree(Archive.DirFile))
            return refuse(DirInUse);
        if (!lock->Lock(Archive.DirFile))
            return refuse(DirInUse);
    }
    // Looked at only once the locks are held, so that work left by a command that ended just
    // before is still seen.
    if (!FindInterruptedWork(Archive.ImgFile, Archive.DirFile).empty()) {
        lock.reset();  // recovery takes the lock itself
        ReloadAfterInterruption();
        return std::nullopt;
    }
    if (!ArchiveOnDiskIsLoaded()) {
        // Released first because the reload runs recovery, which takes the lock itself.
        lock.reset();
        ReloadChangedArchive();
        return std::nullopt;
    }
    return lock;
}

// A command that died after the archive was read left work files: the reload finishes or undoes its
// work first; what recovery cannot use stays in the way, named.
void ArchiveEditor::ReloadAfterInterruption()
{
    // Listed before the reopen, which clears the paths and may remove the leftovers that recovery
    // can use.
    std::vector<std::string> unusable = UnusableLeftovers(Archive.ImgFile, Archive.DirFile);
    // Reopens only if recovery can use at least one leftover. With 3 found and 1 unusable, 1 < 3
    // reopens; with 1 found and unusable, 1 < 1 is false and the loaded archive stays as it is.
    if (unusable.size() < FindInterruptedWork(Archive.ImgFile, Archive.DirFile).size())
        DoOpenArchive(Archive.ImgFile);
    std::string named;
    for (const std::string& leftover : unusable)
        named += UnusableLeftoverText(leftover) + "\n\n";
    if (!unusable.empty())
        ui_.ShowError(named + "Rien n'a été changé.");
    else
        ui_.ShowError("Une commande interrompue avait laissé l'archive à réparer : elle a été réparée et "
                      "rechargée ; la commande n'a rien fait.");
}

void ArchiveEditor::ReloadChangedArchive()
{
    DoOpenArchive(Archive.ImgFile);
    ui_.ShowError("L'archive a été modifiée par un autre programme. Elle a été rechargée ; rien n'a été changé.");
}

// The same directory file, size and time as when it was read, and the same records (a change within
// one tick of the file system's clock keeps the time).
bool ArchiveEditor::ArchiveOnDiskIsLoaded() const
{
    // The cheap test goes first, and because it covers the size, the read below can expect `Count`
    // records to be there.
    if (IdentityOf(Archive.DirFile) != loadedDir_)
        return false;
    File dir = OpenArchiveFile(Archive.DirFile);
    std::vector<TDirEntry> onDisk(static_cast<std::size_t>(Archive.Count));
    dir.ReadExact(onDisk.data(), onDisk.size() * sizeof(TDirEntry));
    // An empty directory matches without `memcmp`, which must not be given the null pointers that
    // empty vectors may return.
    return onDisk.empty() || std::memcmp(onDisk.data(), Archive.Entries.data(), onDisk.size() * sizeof(TDirEntry)) == 0;
}

void ArchiveEditor::OpenArchive()
{
    OpenFileRequest request;
    request.title = "Ouvrir...";
    request.filter = "Archive GTA (*.img)|*.img";
    request.initialDir = Options.LastOpenDir;
    // A cancelled dialog returns no file, and the archive already open is left untouched.
    std::vector<std::string> chosen = ui_.OpenFiles(request);
    if (chosen.empty())
        return;
    OpenChosenArchive(chosen.front());
}

void ArchiveEditor::OpenChosenArchive(const std::string& path)
{
    // Remembered before the open, so the folder is kept even when the archive is refused.
    Options.LastOpenDir = FolderOf(path);
    DoOpenArchive(path);
}

// Also the first step of every open, so it must work when nothing is loaded. `loadedDir_` keeps
// its old value until the next successful read replaces it.
void ArchiveEditor::CloseArchive()
{
    Archive.Loaded = false;
    Archive.ImgFile.clear();
    Archive.DirFile.clear();
    Archive.Count = 0;
    Archive.Entries.clear();
    Archive.Entries.shrink_to_fit();
    lbDisplay.Clear();
    ui_.ListRebuilt();
    ui_.SetCaption(std::string("Dunvik - ") + PublisherLabel);
    ui_.Status("Archive fermée.");
    ui_.SetCountPanel("");
}

}  // namespace dunvik
