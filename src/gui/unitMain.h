#pragma once
#include "archive/archive.h"
#include "archive/front_end.h"

#include <QMainWindow>
#include <functional>
#include <map>

class QLabel;
class QListView;
class QMenu;
class QAction;
class QItemSelection;

namespace dunvik {

class EntryListModel;

// The main window: the entry list in three columns under their headings, the two-panel status bar,
// the menus, and the front-end services the archive commands use.
class TfmMain : public QMainWindow, public FrontEnd {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    TOptions Options;
    ArchiveEditor editor{*this, Options};

    // Runs a handler; an error that escapes it is shown in the error box, once.
    void Guarded(const std::function<void()>& handler);
    // The creation steps: caption, status, icon, position, random seed, settings, association and
    // the archive named on the command line.
    void FormCreate(const QStringList& arguments);
    // Saves the settings; run once the window is closed, however it was.
    void FormDestroy();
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
    void SetCaption(const std::string& text) override;
    void SetCountPanel(const std::string& text) override;
    void ListRebuilt() override;
    void ListSelectionChanged() override;

    // Menu rules, run when a menu opens and before a shortcut acts.
    void miFileClick();
    void miEditClick();
    void miCommandsClick();
    void miToolsClick();
    void CommandSelect(int tag);
    void Find(int tag);

    QListView* lbDisplay = nullptr;
    QLabel* statusPanel0 = nullptr;
    QLabel* statusPanel1 = nullptr;
    std::map<std::string, QAction*> items;  // menu items by their names
    std::map<std::string, QMenu*> menus;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const std::string& name, const QString& caption, int tag, const QString& shortcut,
                     const std::function<void()>& handler);
    void AddShortcut(const QString& keys, const std::vector<QMenu*>& path, QAction* item);
    void SyncSelectionToView();
    void OnUserSelection(const QItemSelection& selected, const QItemSelection& deselected);

    EntryListModel* model_ = nullptr;
    QWidget* central_ = nullptr;
    bool busy_ = false;
    bool syncing_ = false;
};

}  // namespace dunvik
