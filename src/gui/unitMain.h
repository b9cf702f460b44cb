#pragma once
#include "editor/archive_editor.h"
#include "editor/front_end.h"
#include "settings/settings.h"
#include "window_helpers.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class QMimeData;

namespace dunvik {

class ArchiveHost;
class ArchiveWatcher;
class EntryListModel;
class EntryListView;
class ViewSelection;

// The main window: the entry list in three columns under their headings, the two-panel status bar,
// the menus, and the front-end services the archive commands use.
class TfmMain : public QMainWindow, public FrontEnd {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    TOptions Options;
    ArchiveEditor editor{*this, Options};

    // Runs a handler; an error that escapes it is shown in the error box, once: the program's own
    // refusals in the box of ShowError, failures of files in the box that names the program.
    void Guarded(const std::function<void()>& handler);
    // The creation steps: caption, status, icon, position, settings, association and the archive
    // named on the command line.
    void FormCreate(const QStringList& arguments);
    // Saves the settings; run once the window is closed, however it was.
    void FormDestroy();
    // "Ouvrir": the file dialog, then the chosen archive.
    void miOpenClick();
    void miOptionsClick();
    void miAboutClick();
    void miDoHelpClick();

    // Front-end services
    void Status(const std::string& text) override;
    void Working(bool busy) override;
    void ProcessMessages() override;
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    Answer Confirm(const std::string& text) override;
    std::vector<std::string> OpenFiles(const OpenFileRequest& request) override;
    std::optional<std::string> PromptText(const std::string& caption, const std::string& prompt,
                                          const std::string& initial) override;
    std::optional<std::string> BrowseForFolder(const std::string& initialFolder, const std::string& title) override;
    // The folder picker of "Dossier du jeu...", under its own caption.
    virtual std::optional<std::string> BrowseForGameFolder(const std::string& initialFolder);
    static constexpr const char* GameFolderCaption = "Dossier du jeu";
    void SetCaption(const std::string& text) override;
    void SetCountPanel(const std::string& text) override;
    void ListRebuilt() override;
    void ListSelectionChanged() override;

    // Menu rules, run when a menu opens and before a shortcut acts.
    void miFileClick();
    void miEditClick();
    void miCommandsClick();
    void miToolsClick();
    // "Recherche": the find dialog, whose button searches from the top.
    void miFindClick();

    // Drag and drop. The files of a drop from outside the program: the local files named, none
    // when anything else is named.
    static std::vector<std::string> DroppedFiles(const QMimeData& data);
    // Whether a drop of these files is taken now: one .img opens, any regular files are added
    // while an archive is open, nothing while the window is busy nor the window's own dragged rows.
    bool TakesDrop(const std::vector<std::string>& files) const;
    // Extracts the selected entries into a private temporary folder, as the extract command
    // would, and offers those files; none without a selection. A large selection (more than
    // LargeDragEntries entries or LargeDragBytes bytes) is extracted only once the user agrees.
    QMimeData* SelectedEntriesForDrag();
    // A drag that ended without a drop leaves none of its files behind.
    void DragEnded(bool dropped);
    static constexpr std::size_t LargeDragEntries = 1000;
    static constexpr std::int64_t LargeDragBytes = std::int64_t{100} << 20;
    // Ctrl+C and "Copier le nom": the selected entries' names, one a line, to the clipboard.
    void CopySelectedNames();

    // A file given to open that is no archive (no directory file beside it), when the user had
    // another default application for its type before the association took its place: offers to
    // open it there instead of the error. Whether the file was dealt with so.
    bool OfferedToPreviousApplication(const std::string& path);

    // The open archive as the child windows see it.
    ArchiveHost& Host() { return *host_; }

    EntryListView* lbDisplay = nullptr;
    QLabel* statusPanel0 = nullptr;
    QLabel* statusPanel1 = nullptr;

    // The menus and their items, as the menu table below builds them.
    QMenu *miFile = nullptr, *miEdit = nullptr, *miCommands = nullptr, *miTools = nullptr, *miSort = nullptr,
          *miHelp = nullptr, *pmMenu = nullptr;
    QAction *miOpen = nullptr, *miClose = nullptr, *miGameFolder = nullptr, *miExit = nullptr;
    QAction *miSelectAll = nullptr, *miFind = nullptr, *miFindNext = nullptr;
    QAction *miAdd = nullptr, *miImport = nullptr, *miRebuild = nullptr, *miExtract = nullptr, *miReplace = nullptr,
            *miDelete = nullptr, *miRename = nullptr;
    QAction *miSortOffset = nullptr, *miSortName = nullptr, *miOptions = nullptr, *miPreview = nullptr,
            *miVerify = nullptr;
    QAction *miDoHelp = nullptr, *miAbout = nullptr;
    QAction *miPMExtract = nullptr, *miPMReplace = nullptr, *miPMDelete = nullptr, *miPMRename = nullptr,
            *miPMCopyName = nullptr, *miPMPreview = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void RunMenuRules();
    // No command of the window's is under way, nor any question of one.
    bool Idle() const;
    // What the watcher's signal does: another program's change is reloaded once the window is idle
    // and the other program's command is done.
    void ArchiveChangedOnDisk();
    // Puts the latest status text on the screen.
    void ShowPendingStatus();
    void RemoveDragFolder();
    ArchiveHost* host_ = nullptr;
    EntryListModel* model_ = nullptr;
    std::unique_ptr<ViewSelection> selection_;
    QWidget* central_ = nullptr;
    bool busy_ = false;
    int handlerDepth_ = 0;          // handlers running through Guarded, nested ones counted
    bool searching_ = false;        // the find dialog is open: busy, but nothing is written
    bool lookWhenIdle_ = false;     // the files changed while the window was not idle
    bool choosingArchive_ = false;  // the file dialog of "Ouvrir" is the one open
    ArchiveWatcher* watcher_ = nullptr;
    ScreenPacer pacer_;
    std::string status_;  // the latest status text, on the screen or due to be
    bool statusShown_ = true;
    QString dragFolder_;  // the private folder of the last drag out, removed with the next or at exit
};

}  // namespace dunvik
