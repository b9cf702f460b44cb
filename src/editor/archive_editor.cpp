#include "archive_editor.h"

#include "archive/text.h"
#include "platform/file.h"

#include <algorithm>
#include <optional>

namespace dunvik {

const char* const PublisherLabel = "Atelier Dunvik";

ArchiveEditor::ArchiveEditor(FrontEnd& ui, EditorOptions& options) : Options(options), ui_(ui) {}

void ArchiveEditor::DoOpenArchive(std::string path)
{
    BusyState busy(ui_);
    CloseArchive();
    archive_ = Archive::Open(path);
    UpdateDisplay();
    ui_.SetCaption("Dunvik - " + FileNameOf(archive_->ImgFile()) + " - " + PublisherLabel);
    ui_.Status("Archive chargée.");
    if (!archive_->SharedWorkSettled().empty())
        ui_.ShowNotice(archive_->SharedWorkSettled());
    if (archive_->Repaired())
        ui_.ShowNotice(archive_->RepairText());
    for (const std::string& notice : archive_->LeftoverNotices())
        ui_.ShowNotice(notice);
}

void ArchiveEditor::OpenArchive()
{
    OpenFileRequest request;
    request.title = "Ouvrir...";
    request.filter = "Archive GTA (*.img)|*.img";
    request.initialDir = Options.LastOpenDir;
    std::vector<std::string> chosen = ui_.OpenFiles(request);
    if (chosen.empty())
        return;
    OpenChosenArchive(chosen.front());
}

void ArchiveEditor::OpenChosenArchive(const std::string& path)
{
    Options.LastOpenDir = FolderOf(path);
    DoOpenArchive(path);
}

void ArchiveEditor::CloseArchive()
{
    archive_.reset();
    lbDisplay.Clear();
    ui_.ListRebuilt();
    ui_.SetCaption(std::string("Dunvik - ") + PublisherLabel);
    ui_.Status("Archive fermée.");
    ui_.SetCountPanel("");
}

namespace {

// An entry the user chose, as the directory held it.
struct ChosenEntry {
    std::int32_t index;
    std::string name;
};

// Where the chosen entry is now: at the same index under the same name, or else the first entry of
// that name; none when it is gone.
std::optional<std::int32_t> FindAgain(const std::vector<ArchiveEntry>& entries, const ChosenEntry& chosen)
{
    auto sameName = [&](const ArchiveEntry& entry) { return entry.Name() == chosen.name; };
    auto at = static_cast<std::size_t>(chosen.index);
    if (at < entries.size() && sameName(entries[at]))
        return chosen.index;
    auto found = std::find_if(entries.begin(), entries.end(), sameName);
    if (found == entries.end())
        return std::nullopt;
    return static_cast<std::int32_t>(found - entries.begin());
}

}  // namespace

bool ArchiveEditor::ReloadChangedByOther()
{
    auto chosen = [&](int row) { return ChosenEntry{GetFileIndex(row), std::string(RowEntry(row).Name())}; };
    std::vector<ChosenEntry> selected;
    for (int row : lbDisplay.SelectedRows())
        selected.push_back(chosen(row));
    std::optional<ChosenEntry> current;
    if (lbDisplay.Count() > 0)
        current = chosen(lbDisplay.Current());
    DoOpenArchive(archive_->ImgFile());
    if (!Loaded())
        return false;
    std::vector<int> rowOf(static_cast<std::size_t>(archive_->Count()), 0);
    for (int row = 0; row < lbDisplay.Count(); ++row)
        rowOf[static_cast<std::size_t>(GetFileIndex(row))] = row;
    lbDisplay.DeselectAll();
    for (const ChosenEntry& entry : selected)
        if (std::optional<std::int32_t> index = FindAgain(archive_->Entries(), entry))
            lbDisplay.Select(rowOf[static_cast<std::size_t>(*index)]);
    std::optional<std::int32_t> currentIndex = current ? FindAgain(archive_->Entries(), *current) : std::nullopt;
    lbDisplay.SetCurrent(currentIndex ? rowOf[static_cast<std::size_t>(*currentIndex)] : 0);
    ui_.ListSelectionChanged();
    // A repair notice, when the reload finished another program's interrupted command, stays.
    bool repaired = archive_->Repaired();
    if (!repaired)
        ui_.Status("Archive rechargée (modifiée ailleurs).");
    return repaired;
}

void ArchiveEditor::UpdateDisplay()
{
    int remembered = lbDisplay.Current();
    lbDisplay.Clear();
    std::int32_t count = archive_ ? archive_->Count() : 0;
    ui_.SetCountPanel(std::to_string(count) + " fichiers");
    if (archive_)
        lbDisplay.Assign(sorter_.Order(archive_->Entries(), Options.SortType));
    ui_.ListRebuilt();
    // The row that had the focus keeps it, selected; when that row is gone, the focus goes to the
    // first row with nothing selected.
    if (lbDisplay.Count() > 0) {
        bool kept = remembered < lbDisplay.Count();
        if (kept)
            lbDisplay.Select(remembered);
        lbDisplay.SetCurrent(kept ? remembered : 0);
        ui_.ListSelectionChanged();
    }
}

void ArchiveEditor::ShowSelectionCount()
{
    std::int32_t count = archive_ ? archive_->Count() : 0;
    ui_.SetCountPanel(std::to_string(count) + " fichiers (" + std::to_string(lbDisplay.SelectedCount()) + ")");
}

void ArchiveEditor::miSelectAllClick()
{
    lbDisplay.SelectAll();
    ui_.ListSelectionChanged();
    ShowSelectionCount();
}

void ArchiveEditor::lbDisplayClick() { ShowSelectionCount(); }

void ArchiveEditor::SortClick(SortOrder order)
{
    Options.SortType = order;
    UpdateDisplay();
    ui_.Status("Liste sortie.");
}

void ArchiveEditor::DoFind(bool findNext, const std::string& text)
{
    BusyState busy(ui_);
    ui_.Status("Recherche...");
    int start = 0;
    if (findNext && lbDisplay.Current() + 1 < lbDisplay.Count())
        start = lbDisplay.Current() + 1;
    lbDisplay.DeselectAll();

    NameSearch search(text);
    int found = -1;
    for (int row = start; row < lbDisplay.Count() && found < 0; ++row)
        if (search.Matches(RowEntry(row).Name()))
            found = row;
    if (found >= 0) {
        lbDisplay.Select(found);
        lbDisplay.SetCurrent(found);
        ui_.ListSelectionChanged();
        ui_.Status("Recherche trouvée.");
    } else {
        ui_.ListSelectionChanged();
        ui_.Status("Recherche non trouvée.");
    }
}

}  // namespace dunvik
