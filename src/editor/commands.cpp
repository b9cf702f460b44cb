#include "archive_editor.h"

#include "archive/text.h"
#include "platform/cp1252.h"
#include "platform/file.h"

#include <algorithm>

namespace dunvik {
namespace {

// The service's progress as the window shows it: each text in the status bar, and the message pump
// between two steps.
class StatusProgress : public Progress {
public:
    explicit StatusProgress(FrontEnd& ui) : ui_(ui) {}
    void Report(const std::string& text, int, int) override { ui_.Status(text); }
    // Called between steps to pump messages; the progress itself holds no cancel flag, so an
    // operation stops here only if ProcessMessages throws.
    void CheckCancelled() override { ui_.ProcessMessages(); }

private:
    FrontEnd& ui_;
};

}  // namespace

// Runs `change` on the open archive and rethrows whatever it throws, after repairing the editor's
// state. The caller must therefore expect that archive_ was reopened or closed by the time it
// catches the error.
template <typename Change>
void ArchiveEditor::Changing(Change&& change)
{
    try {
        change(*archive_);
    } catch (const ArchiveError& error) {
        // The archive in memory no longer matches the disk, so it is read again; other kinds of
        // ArchiveError leave the open archive as it is.
        if (error.kind() == ArchiveError::Kind::Changed)
            DoOpenArchive(archive_->ImgFile());
        throw;
    } catch (...) {
        if (archive_->MustReopen())
            CloseArchive();  // committed but not in place: the next open finishes it
        throw;
    }
}

OpenFileRequest ArchiveEditor::AnyFileRequest(const std::string& title) const
{
    OpenFileRequest request;
    request.title = title;
    request.filter = "Tous les fichiers (*.*)|*.*";
    request.initialDir = Options.LastFileDir;
    return request;
}

std::vector<std::int32_t> ArchiveEditor::SelectedEntries() const
{
    // Rows are positions on screen and follow the sort order, so each is translated to its entry
    // index; the result is in row order, not necessarily in ascending entry order.
    std::vector<std::int32_t> indices;
    for (int row : lbDisplay.SelectedRows())
        indices.push_back(GetFileIndex(row));
    return indices;
}

void ArchiveEditor::ExtractFiles()
{
    if (lbDisplay.SelectedCount() == 0)
        return;
    std::optional<std::string> chosen =
        ui_.BrowseForFolder(Options.LastFileDir, "Choisir le répertoire d'extraction...");
    if (!chosen)
        return;
    // BrowseForFolder gives the folder without a final "/", while the folders in Options end with
    // one.
    std::string folder = *chosen + "/";
    Options.LastFileDir = folder;
    ExtractSelectionTo(folder);
}

void ArchiveEditor::ExtractSelectionTo(const std::string& folder)
{
    BusyState busy(ui_);
    StatusProgress progress(ui_);
    // The selection is turned into indices once, before Extract starts, so messages pumped during
    // the work cannot change which entries are extracted.
    Changing([&](Archive& archive) { archive.Extract(SelectedEntries(), folder, progress); });
}

std::vector<std::string> ArchiveEditor::ChooseFiles(const std::string& title) const
{
    OpenFileRequest request = AnyFileRequest(title);
    request.multiSelect = true;
    return ui_.OpenFiles(request);
}

void ArchiveEditor::ChangeOpenArchive(const std::function<void(Archive&)>& change, const std::string& status)
{
    if (!Loaded())
        return;
    {
        BusyState busy(ui_);
        Changing(change);
    }
    ReloadChangedByOther();
    ui_.Status(status);
}

void ArchiveEditor::AddFiles()
{
    std::vector<std::string> files = ChooseFiles("Ajouter des Fichiers...");
    if (files.empty())
        return;
    AddChosenFiles(files);
}

// `files` must not be empty, since its first path gives the folder to remember; AddFiles checks
// this.
void ArchiveEditor::AddChosenFiles(const std::vector<std::string>& files)
{
    BusyState busy(ui_);
    Options.LastFileDir = FolderOf(files.front());
    StatusProgress progress(ui_);
    // Taken before the change, so that a failure can be told apart from a partial success: 10
    // entries before and 12 after means two files went in and the list must be reloaded.
    std::int32_t before = archive_->Count();
    // Changing may already have closed the archive when the handler runs, which is why the handler
    // tests archive_ before using it.
    try {
        Changing([&](Archive& archive) { archive.Add(files, progress); });
    } catch (...) {
        // The files added whole before the failure stay: the list shows them.
        if (archive_ && archive_->Count() != before)
            DoOpenArchive(archive_->ImgFile());
        throw;
    }
    DoOpenArchive(archive_->ImgFile());
    // An empty list has no last row: Count() - 1 would be -1. Otherwise the last row becomes
    // current and the front end is told, so that it can scroll there.
    if (lbDisplay.Count() > 0) {
        lbDisplay.SetCurrent(lbDisplay.Count() - 1);
        ui_.ListSelectionChanged();
    }
    ui_.Status("Fichier(s) ajouté.");
}

void ArchiveEditor::ImportFiles()
{
    std::vector<std::string> files = ChooseFiles("Importer des Fichiers...");
    if (files.empty())
        return;
    ImportChosenFiles(files);
}

void ArchiveEditor::ImportChosenFiles(const std::vector<std::string>& files)
{
    Options.LastFileDir = FolderOf(files.front());
    // The plan is made before the question, and the same plan goes to Import after a "yes", so the
    // counts the user agreed to are those of the work done.
    ImportPlan plan = archive_->PlanImport(FilesToImport(files));
    // Adds the plural "s" only above one: 0 gives "0 entrée", 1 gives "1 entrée" and 3 gives "3
    // entrées".
    auto counted = [](int n, const std::string& word) { return std::to_string(n) + " " + word + (n > 1 ? "s" : ""); };
    if (ui_.Confirm("L'importation remplacera " + counted(plan.Replaced(), "entrée") + " et ajoutera " +
                    counted(plan.Added(), "fichier") + ".\n\nVoulez-vous continuer?") != Answer::Yes)
        return;
    BusyState busy(ui_);
    StatusProgress progress(ui_);
    Changing([&](Archive& archive) { archive.Import(plan, progress); });
    DoOpenArchive(archive_->ImgFile());
    ui_.Status("Fichier(s) importé(s).");
}

// Tells whether at least one of the files has the name of an existing entry; an empty list gives
// false.
bool ArchiveEditor::NamesAnEntry(const std::vector<std::string>& files) const
{
    return std::any_of(files.begin(), files.end(), [this](const std::string& file) {
        TextFault fault = TextFault::None;
        std::string name = Utf8ToCp1252Strict(FileNameOf(file), fault);
        // Entries are looked up by their Windows-1252 name, so a file name that cannot be
        // converted matches none.
        return fault == TextFault::None && !archive_->EntriesNamed(name).empty();
    });
}

void ArchiveEditor::ReplaceFile()
{
    if (lbDisplay.SelectedCount() != 1)
        return;
    std::int32_t index = GetFileIndex(lbDisplay.SelectedRows().front());
    OpenFileRequest request = AnyFileRequest("Remplacement...");
    request.defaultName = Cp1252ToUtf8(archive_->Entry(index).Name());
    std::vector<std::string> chosen = ui_.OpenFiles(request);
    if (chosen.empty())
        return;
    Options.LastFileDir = FolderOf(chosen.front());
    BusyState busy(ui_);
    Changing([&](Archive& archive) { archive.Replace(index, chosen.front()); });
    ui_.Status("Fichier remplacé.");
}

void ArchiveEditor::RenameFile()
{
    if (lbDisplay.SelectedCount() != 1)
        return;
    std::int32_t index = GetFileIndex(lbDisplay.SelectedRows().front());
    std::string current = Cp1252ToUtf8(archive_->Entry(index).Name());
    std::optional<std::string> typed =
        ui_.PromptText("Renommer...", "Entrer le nouveau nom pour '" + current + "'...", current);
    if (!typed)
        return;
    BusyState busy(ui_);
    std::string newName = NameToCp1252(*typed);  // a character Windows-1252 lacks is refused, not replaced
    Changing([&](Archive& archive) { archive.Rename(index, newName); });
    UpdateDisplay();
    ui_.Status("Fichier renommé.");
}

void ArchiveEditor::DeleteFiles()
{
    if (lbDisplay.SelectedCount() == 0)
        return;
    if (ui_.Confirm("Êtes-vous sûrs de vouloir supprimer les fichiers sélectionnés?") != Answer::Yes)
        return;
    BusyState busy(ui_);
    StatusProgress progress(ui_);
    // Changing has already done its own recovery when these handlers see the error; they decide
    // only whether the list must be refreshed.
    try {
        Changing([&](Archive& archive) { archive.Delete(SelectedEntries(), progress); });
    } catch (const ArchiveError&) {
        throw;  // nothing was done
    } catch (...) {
        UpdateDisplay();  // the directory file was not replaced, and the list shows it whole
        throw;
    }
    UpdateDisplay();
    ui_.Status("Fichier(s) supprimé.");
}

void ArchiveEditor::RebuildArchive()
{
    if (ui_.Confirm("La reconstruction de l'archive peut prendre quelques minutes.\n\nVoulez-vous continuer?") !=
        Answer::Yes)
        return;
    DoRebuildArchive();
}

// Rebuilds without asking; the question belongs to RebuildArchive.
void ArchiveEditor::DoRebuildArchive()
{
    BusyState busy(ui_);
    StatusProgress progress(ui_);
    Changing([&](Archive& archive) { archive.Rebuild(progress); });
    DoOpenArchive(archive_->ImgFile());
    ui_.Status("Archive reconstruite.");
}

}  // namespace dunvik
