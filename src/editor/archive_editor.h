#pragma once
#include "archive/archive.h"
#include "archive/entry_order.h"
#include "editor_options.h"
#include "entry_list.h"
#include "front_end.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

extern const char* const PublisherLabel;

// The window's editing flows: the open archive shown as rows in a sort order, with a selection and a
// search, and each command as the user meets it: its dialogs, the checks of the answers, the busy
// state, the progress and the status texts. The archive work itself is the archive service's.
class ArchiveEditor {
public:
    ArchiveEditor(FrontEnd& ui, EditorOptions& options);

    EditorOptions& Options;
    EntryList lbDisplay;

    bool Loaded() const { return archive_.has_value(); }
    // The open archive; only while Loaded().
    const Archive& Opened() const { return *archive_; }

    // Opening and closing
    void DoOpenArchive(std::string path);
    void OpenArchive();
    // What "Ouvrir" does once a file is chosen; also for a file dropped on the window.
    void OpenChosenArchive(const std::string& path);
    void CloseArchive();
    // After another program changed the open archive on disk: reads it again in the same order,
    // keeping the selected entries and the current entry (each by its directory index and name, or
    // else its name) that remain and dropping those that are gone; when none of the selected remains,
    // nothing is selected. True when the reload repaired what an interrupted command had left.
    bool ReloadChangedByOther();

    // Rows, orders and search
    void UpdateDisplay();
    std::int32_t GetFileIndex(int row) const { return lbDisplay.Index(row); }
    const ArchiveEntry& RowEntry(int row) const { return archive_->Entry(GetFileIndex(row)); }
    void DoFind(bool findNext, const std::string& text);
    void SortClick(SortOrder order);
    void miSelectAllClick();
    void lbDisplayClick();

    // Commands
    void ExtractFiles();
    // What the extract command does once a folder (ending in "/") is chosen; also for the rows
    // dragged out of the window.
    void ExtractSelectionTo(const std::string& folder);
    void AddFiles();
    // What the add command does once files are chosen; also for files dropped on the list.
    void AddChosenFiles(const std::vector<std::string>& files);
    void ImportFiles();
    // What the import command does once files are chosen; also for files dropped on the list that
    // name entries of the archive.
    void ImportChosenFiles(const std::vector<std::string>& files);
    // Some of the files are named like an entry of the open archive (ASCII case ignored).
    bool NamesAnEntry(const std::vector<std::string>& files) const;
    void ReplaceFile();
    void RenameFile();
    void DeleteFiles();
    void RebuildArchive();
    void DoRebuildArchive();
    // A change another window asks for (a dictionary's textures): run busy, then the archive read
    // again keeping the chosen rows, and `status` said.
    void ChangeOpenArchive(const std::function<void(Archive&)>& change, const std::string& status);

private:
    void ShowSelectionCount();
    // The file dialog of the add and replace commands: any file, from the folder last used.
    OpenFileRequest AnyFileRequest(const std::string& title) const;
    // The same dialog with several files to choose; none when cancelled.
    std::vector<std::string> ChooseFiles(const std::string& title) const;
    // The entries of the selected rows, in row order.
    std::vector<std::int32_t> SelectedEntries() const;
    // Runs a change of the open archive. When another program had changed the archive, nothing was
    // done: the archive is read again before the error goes on to be shown. A change committed but
    // not put in place closes the archive, which the next open finishes.
    template <typename Change>
    void Changing(Change&& change);

    std::optional<Archive> archive_;
    FrontEnd& ui_;
    EntrySorter sorter_;
};

}  // namespace dunvik
