#pragma once
#include "dir_entry.h"
#include "entry_list.h"
#include "front_end.h"
#include "options.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

class NameCollator;

// The open archive: the directory in file order and the two paths (UTF-8, as given).
struct TGTA3Archive {
    bool Loaded = false;
    std::int32_t Count = 0;
    std::vector<TDirEntry> Entries;
    std::string ImgFile;
    std::string DirFile;
};

extern const char* const PublisherLabel;

// The archive and every command on it, shown through a FrontEnd. The main window, the companion
// and the tests each drive one of these.
class ArchiveEditor {
public:
    ArchiveEditor(FrontEnd& ui, TOptions& options);
    ~ArchiveEditor();

    TGTA3Archive Archive;
    TOptions& Options;
    EntryList lbDisplay;

    // Opening and closing
    void DoOpenArchive(std::string path);
    void OpenArchive();
    // What "Ouvrir" does once a file is chosen; also for a file dropped on the window.
    void OpenChosenArchive(const std::string& path);
    void CloseArchive();

    // Rows, orders and search
    void UpdateDisplay();
    std::int32_t GetFileIndex(int row) const;
    void DoFind(bool findNext, const std::string& text);
    void SortClick(int tag);
    void miSelectAllClick();
    void lbDisplayClick();

    // Commands
    void ExtractFiles();
    // What the extract command does once a folder (ending in "/") is chosen; also for the rows
    // dragged out of the window. False when the archive on disk had changed and was reloaded instead.
    bool ExtractSelectionTo(const std::string& folder);
    void DoExtractFile(std::int32_t index, const std::string& folder);
    void AddFiles();
    // What the add command does once files are chosen; also for files dropped on the list.
    void AddChosenFiles(const std::vector<std::string>& files);
    // Copies one file's data to the end of the data file; returns the record that names them, which
    // AppendRecords writes once the data are flushed.
    TDirEntry DoAddFile(const std::string& path);
    void ReplaceFile();
    void DoReplaceFile(std::int32_t index, const std::string& path);
    void RenameFile();
    void DoRenameFile(std::int32_t index, const std::string& newName);
    void DeleteFiles();
    // Removes one entry from the directory in memory; the command writes the file once at its end.
    void DoDeleteFile(std::int32_t index);
    void RebuildArchive();
    void DoRebuildArchive();

private:
    void ShowSelectionCount();
    // The file dialog of the add and replace commands: any file, from the folder last used.
    OpenFileRequest AnyFileRequest(const std::string& title) const;
    void BuildRowsInNameOrder();
    void AppendRow(std::int32_t index);
    // Which archive files a changing command locks, and whether it shows its own "in use" box
    // (delete, rebuild) rather than failing with the I/O error of a file held by another program.
    struct ChangedFiles {
        bool img = false;
        bool dir = false;
        bool showInUse = false;
    };
    // Takes the exclusive lock on the files the command changes and checks that the directory on
    // disk is still the one in memory. Nothing when the command must not go on: the reason has been
    // shown, and a directory changed by another program has been reloaded.
    std::optional<WriterLock> LockForChange(ChangedFiles files);
    bool ArchiveOnDiskIsLoaded() const;
    // Reloads an archive that another program changed and says so.
    void ReloadChangedArchive();
    // Reloads an archive that a command which died left work files beside, which the reload finishes
    // or undoes, and says that the command did nothing; names what recovery cannot use.
    void ReloadAfterInterruption();
    void AppendRecords(const std::vector<TDirEntry>& records, WriterLock& lock);
    void WriteDirectory(WriterLock& lock);

    FileIdentity loadedDir_;

    FrontEnd& ui_;
    std::unique_ptr<NameCollator> collator_;
};

}  // namespace dunvik
