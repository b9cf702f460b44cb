#include "unitMain.h"

#include "archive/text.h"
#include "archive_host.h"
#include "archive_watcher.h"
#include "build_config.h"
#include "dialogs.h"
#include "entry_list_model.h"
#include "game_window.h"
#include "platform/desktop_integration.h"
#include "preview_window.h"
#include "settings/association.h"
#include "settings/settings.h"
#include "unitAbout.h"
#include "unitOptions.h"
#include "verify_window.h"
#include "window_helpers.h"

#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace dunvik {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The central area draws the three bold column headings above the list.
class HeadingArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The headings are drawn at fixed positions, not laid out: the list starts at y = 19 and
    // leaves them the strip above it. Their x positions have to agree with the columns the list's
    // rows draw, so a change here needs the same change there.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        int baseline = 3 + QFontMetrics(bold).ascent();
        painter.drawText(10, baseline, "Nom de Fichier");
        painter.drawText(185, baseline, "Offset");
        painter.drawText(260, baseline, "Taille");
    }
};

// One row per menu item: the member that holds it, the menu it belongs to, its name, caption, tag
// (which tells the items of one command apart, as the window has always numbered them), shortcut and
// what choosing it does. A row without a member is a separator.
struct MenuItem {
    // Pointers to members let one constant table serve the window: BuildMenus reads the menu
    // through the row and stores the new action back through it, where the menu rules later find
    // it.
    QAction* TfmMain::*item;
    QMenu* TfmMain::*menu;
    const char* name;
    const char* caption;
    int tag;
    const char* shortcut;
    void (*choose)(TfmMain& window);
};

// "Dossier du jeu...": chooses a game folder, starting from the one last chosen, and shows it in the
// game window; the choice is remembered.
void ChooseGameFolder(TfmMain& w)
{
    std::optional<std::string> chosen = w.BrowseForGameFolder(w.Options.GameFolder);
    if (!chosen)
        return;
    GameFolder folder = ReadGameFolder(*chosen);
    RequireDataFilesRead(folder);
    w.Options.GameFolder = *chosen;
    ShowGameWindow(w.Host(), std::move(folder));
}

// These four have names because two rows use each of them, one in "Commandes" and one in the
// context menu, and both must do the same.
void Extract(TfmMain& w) { w.editor.ExtractFiles(); }
void Replace(TfmMain& w) { w.editor.ReplaceFile(); }
void Delete(TfmMain& w) { w.editor.DeleteFiles(); }
void Rename(TfmMain& w) { w.editor.RenameFile(); }

const MenuItem MenuItems[] = {
    {&TfmMain::miOpen, &TfmMain::miFile, "miOpen", "Ouvrir", 0, "Ctrl+L", [](TfmMain& w) { w.miOpenClick(); }},
    {&TfmMain::miClose, &TfmMain::miFile, "miClose", "Fermer", 0, "", [](TfmMain& w) { w.editor.CloseArchive(); }},
    {&TfmMain::miGameFolder, &TfmMain::miFile, "miGameFolder", "Dossier du jeu...", 0, "", ChooseGameFolder},
    {nullptr, &TfmMain::miFile, "miN1", "-", 0, "", nullptr},
    {&TfmMain::miExit, &TfmMain::miFile, "miExit", "Quitter", 0, "",
     [](TfmMain& w) {
         w.editor.CloseArchive();
         w.close();
     }},
    {&TfmMain::miSelectAll, &TfmMain::miEdit, "miSelectAll", "Tout sélectionner", 0, "",
     [](TfmMain& w) { w.editor.miSelectAllClick(); }},
    {&TfmMain::miFind, &TfmMain::miEdit, "miFind", "Recherche", 1, "F2", [](TfmMain& w) { w.miFindClick(); }},
    {&TfmMain::miFindNext, &TfmMain::miEdit, "miFindNext", "Chercher encore", 2, "F3",
     [](TfmMain& w) { w.editor.DoFind(true, w.Options.LastFindStr); }},
    {&TfmMain::miAdd, &TfmMain::miCommands, "miAdd", "Ajouter", 1, "Ctrl+A", [](TfmMain& w) { w.editor.AddFiles(); }},
    {&TfmMain::miImport, &TfmMain::miCommands, "miImport", "Importer", 7, "Ctrl+I",
     [](TfmMain& w) { w.editor.ImportFiles(); }},
    {&TfmMain::miRebuild, &TfmMain::miCommands, "miRebuild", "Reconstruire l'Archive", 2, "",
     [](TfmMain& w) { w.editor.RebuildArchive(); }},
    {nullptr, &TfmMain::miCommands, "miN2", "-", 0, "", nullptr},
    {&TfmMain::miExtract, &TfmMain::miCommands, "miExtract", "Extraire", 3, "Ctrl+E", Extract},
    {&TfmMain::miReplace, &TfmMain::miCommands, "miReplace", "Remplacer", 4, "Ctrl+R", Replace},
    {&TfmMain::miDelete, &TfmMain::miCommands, "miDelete", "Supprimer", 5, "Del", Delete},
    {&TfmMain::miRename, &TfmMain::miCommands, "miRename", "Renommer", 6, "F4", Rename},
    {&TfmMain::miSortOffset, &TfmMain::miSort, "miSortOffset", "Offset", 1, "",
     [](TfmMain& w) { w.editor.SortClick(SortOrder::Directory); }},
    {&TfmMain::miSortName, &TfmMain::miSort, "miSortName", "Nom", 2, "",
     [](TfmMain& w) { w.editor.SortClick(SortOrder::Name); }},
    {&TfmMain::miOptions, &TfmMain::miTools, "miOptions", "Options", 0, "", [](TfmMain& w) { w.miOptionsClick(); }},
    {&TfmMain::miPreview, &TfmMain::miTools, "miPreview", "Aperçu", 0, "",
     [](TfmMain& w) { ShowPreviewWindow(w.Host()); }},
    {&TfmMain::miVerify, &TfmMain::miTools, "miVerify", "Vérifier l'archive...", 0, "",
     [](TfmMain& w) { ShowVerifyWindow(w.Host()); }},
    {&TfmMain::miDoHelp, &TfmMain::miHelp, "miDoHelp", "Aide", 0, "F1", [](TfmMain& w) { w.miDoHelpClick(); }},
    {nullptr, &TfmMain::miHelp, "miN3", "-", 0, "", nullptr},
    {&TfmMain::miAbout, &TfmMain::miHelp, "miAbout", "A propos", 0, "", [](TfmMain& w) { w.miAboutClick(); }},
    {&TfmMain::miPMExtract, &TfmMain::pmMenu, "miPMExtract", "Extraire", 3, "", Extract},
    {&TfmMain::miPMReplace, &TfmMain::pmMenu, "miPMReplace", "Remplacer", 4, "", Replace},
    {&TfmMain::miPMDelete, &TfmMain::pmMenu, "miPMDelete", "Supprimer", 5, "", Delete},
    {&TfmMain::miPMRename, &TfmMain::pmMenu, "miPMRename", "Renommer", 6, "", Rename},
    {nullptr, &TfmMain::pmMenu, "miPMN1", "-", 0, "", nullptr},
    {&TfmMain::miPMCopyName, &TfmMain::pmMenu, "miPMCopyName", "Copier le nom", 0, "",
     [](TfmMain& w) { w.CopySelectedNames(); }},
    {&TfmMain::miPMPreview, &TfmMain::pmMenu, "miPMPreview", "Aperçu", 0, "",
     [](TfmMain& w) { ShowPreviewWindow(w.Host()); }},
};

// The main window as its child windows see it.
class MainWindowHost : public ArchiveHost {
public:
    explicit MainWindowHost(TfmMain& main) : ArchiveHost(&main), main_(main) {}

    QWidget& Window() override { return main_; }
    const Archive* Opened() const override { return main_.editor.Loaded() ? &main_.editor.Opened() : nullptr; }
    std::int32_t CurrentEntry() const override
    {
        int row = main_.lbDisplay->currentIndex().row();
        if (!main_.editor.Loaded() || row < 0 || row >= main_.editor.lbDisplay.Count())
            return -1;
        return main_.editor.GetFileIndex(row);
    }
    void GoToEntry(std::int32_t index) override
    {
        for (int row = 0; row < main_.editor.lbDisplay.Count(); ++row) {
            if (main_.editor.GetFileIndex(row) != index)
                continue;
            QModelIndex at = main_.lbDisplay->model()->index(row, 0);
            main_.lbDisplay->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
            main_.lbDisplay->scrollTo(at);
            return;
        }
    }
    void OpenArchive(const std::string& path) override { main_.editor.OpenChosenArchive(path); }
    void Guarded(const std::function<void()>& handler) override { main_.Guarded(handler); }
    Answer Confirm(const std::string& text) override { return main_.Confirm(text); }
    void Status(const std::string& text) override { main_.Status(text); }
    std::optional<std::string> ChooseFolder(const std::string& title) override
    {
        return main_.BrowseForFolder(main_.Options.LastFileDir, title);
    }
    void ProcessMessages() override { main_.ProcessMessages(); }
    std::map<std::string, WindowPlace, std::less<>>& WindowPlaces() override { return main_.Options.WindowPlaces; }
    void Rebuild() override
    {
        // As the menu item, chosen when its rule allows it; never in the middle of another command.
        if (!main_.lbDisplay->isEnabled())
            return;
        main_.miCommandsClick();
        main_.miRebuild->trigger();
    }
    void ChangeArchive(const std::function<void(Archive&)>& change, const std::string& status) override
    {
        main_.Guarded([&] { main_.editor.ChangeOpenArchive(change, status); });
    }
    FrontEnd& Dialogs() override { return main_; }

private:
    TfmMain& main_;
};

bool IsArchiveFile(const std::string& path)
{
    // Only the part after the last dot counts, in any case: "a.b.IMG" passes and "img" does not.
    // The contents are not looked at here.
    return QFileInfo(QString::fromStdString(path)).suffix().compare("img", Qt::CaseInsensitive) == 0;
}

}  // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont small = font();
    small.setPixelSize(11);  // 8 points at 96 dots per inch, the size the columns are laid out for
    setFont(small);
    central_ = new HeadingArea(this);
    setCentralWidget(central_);

    model_ = new EntryListModel(editor, this);
    lbDisplay = new EntryListView(central_);
    lbDisplay->setObjectName("lbDisplay");
    lbDisplay->setModel(model_);
    lbDisplay->setItemDelegate(new EntryRowDelegate(lbDisplay));
    lbDisplay->setUniformItemSizes(true);
    lbDisplay->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbDisplay->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    lbDisplay->move(8, 19);
    lbDisplay->dragData = [this] {
        QMimeData* data = nullptr;
        Guarded([&] { data = SelectedEntriesForDrag(); });
        return data;
    };
    lbDisplay->dragEnded = [this](bool dropped) { DragEnded(dropped); };
    lbDisplay->copySelection = [this] { Guarded([this] { CopySelectedNames(); }); };
    setAcceptDrops(true);
    selection_ = std::make_unique<ViewSelection>(*lbDisplay->selectionModel());
    editor.lbDisplay.KeepSelectionIn(*selection_);
    connect(lbDisplay->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selection_->ChangingFromProgram())
            editor.lbDisplayClick();
    });

    statusPanel0 = new QLabel(this);
    statusPanel1 = new QLabel(this);
    statusBar()->addWidget(statusPanel0);
    statusBar()->addWidget(statusPanel1, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(19);

    watcher_ = new ArchiveWatcher(this);
    connect(watcher_, &ArchiveWatcher::changed, this, &TfmMain::ArchiveChangedOnDisk);

    host_ = new MainWindowHost(*this);
    auto entryChanged = [this] { emit host_->CurrentEntryChanged(); };
    connect(lbDisplay->selectionModel(), &QItemSelectionModel::currentChanged, host_, entryChanged);
    connect(model_, &QAbstractItemModel::modelReset, host_, entryChanged);
    connect(model_, &QAbstractItemModel::layoutChanged, host_, entryChanged);
    // A double click or Enter on a row shows the preview.
    connect(lbDisplay, &QAbstractItemView::activated, this, [this] { ShowPreviewWindow(*host_); });

    BuildMenus();
    QApplication::instance()->installEventFilter(this);
    setFixedWidth(350);
    setMinimumHeight(225);
    resize(350, 254);
}

TfmMain::~TfmMain() { RemoveDragFolder(); }

void TfmMain::Guarded(const std::function<void()>& handler)
{
    // The depth is counted because handlers nest. The scope guard stands outside the try block, so
    // an error box still counts as part of the handler and the pending look happens only after it
    // closes. With two nested handlers, the inner one leaves the count at 1 and looks at nothing;
    // the outer one brings it to 0 and does.
    ++handlerDepth_;
    auto leave = qScopeGuard([this] {
        // Changes seen while the window was at work are looked at now: its own are not reloaded.
        if (--handlerDepth_ == 0 && lookWhenIdle_) {
            lookWhenIdle_ = false;
            watcher_->LookAgain();
        }
    });
    try {
        handler();
    } catch (const ArchiveError& refusal) {
        ShowError(refusal.what());
    } catch (const std::exception& error) {
        ShowMessage(this, MessageKind::Error, Q(ErrorBoxText(error)), QApplication::applicationName());
    }
}

void TfmMain::FormCreate(const QStringList& arguments)
{
    SetCaption(std::string("Dunvik - ") + PublisherLabel);
    // The title is taken as the application name now, before an archive can change the caption.
    // Guarded uses that name as the title of its error box, so it is set before the first guarded
    // step.
    QApplication::setApplicationName(windowTitle());
    Status("Dunvik " DUNVIK_VERSION " prêt.");
    setWindowIcon(ApplicationIcon());
    CentreOnScreen(this);
    Guarded([&] {
        // The settings come first, since the association step and the editor work from them. All
        // three steps share one guard: if one throws, the error is shown, the later ones are
        // skipped and the window still runs.
        LoadSettings(Options, ProgramFolder().toStdString(), [this] { ShowWarning(FirstStartWarning); });
        MakeAssoc(Options, RunningProgramPath(), ProgramDataFile("icons").toStdString());
        // Only the first argument counts, and only when it names an existing regular file;
        // anything else starts the program with no archive open.
        if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile() &&
            !OfferedToPreviousApplication(arguments.first().toStdString()))
            editor.DoOpenArchive(arguments.first().toStdString());
    });
}

void TfmMain::FormDestroy()
{
    Guarded([this] { SaveSettings(Options); });
}

void TfmMain::miOpenClick()
{
    // OpenFiles reads this flag to tell this dialog from those of other commands. The rollback
    // restores it even when the command throws, so a later choice of files to add is not mistaken
    // for an archive to open.
    QScopedValueRollback<bool> choosing(choosingArchive_, true);
    editor.OpenArchive();
}

bool TfmMain::OfferedToPreviousApplication(const std::string& path)
{
    if (IsArchiveOfKnownFormat(path))
        return false;
    std::optional<PreviousApplication> previous = PreviousDefaultApplication(path);
    if (!previous)
        return false;
    QString text = "Ce fichier n'est pas une archive. L'ouvrir avec " + Q(previous->name) + " ?";
    // A refusal also returns true: the user has answered, so the caller must not go on to open the
    // file and show a second error.
    if (AskYesNo(this, "Erreur", text, MessageKind::Error) != Answer::Yes)
        return true;
    QStringList arguments;
    // The first element of the command is the program and the rest are its arguments: {"viewer",
    // "-n", "a.img"} starts "viewer" with "-n" and "a.img". The command must not be empty, since
    // front() is taken below.
    for (std::size_t i = 1; i < previous->command.size(); ++i)
        arguments << Q(previous->command[i]);
    // The program is started detached, so it outlives this window. A failed start is reported here
    // and still counts as dealt with.
    if (!QProcess::startDetached(Q(previous->command.front()), arguments))
        ShowError("Impossible de lancer " + previous->name + ".");
    return true;
}

void TfmMain::miOptionsClick()
{
    TfmOptions dialog(Options.ShowSplash, Options.AssocIMG, this);
    if (ExecModal(dialog, this) == QDialog::Accepted)
        ApplyOptions(Options, dialog.cbShowSplash->isChecked(), dialog.cbFileAssocIMG->isChecked(),
                     RunningProgramPath(), ProgramDataFile("icons").toStdString());
}

void TfmMain::miAboutClick()
{
    TfmAbout about(font());
    about.setWindowModality(Qt::ApplicationModal);
    ExecModal(about, this);
}

void TfmMain::miDoHelpClick()
{
    QString text = "La seule aide disponible est un fichier LisezMoi.\nSi vous avez besoin d'aide supplémentaire, "
                   "dirigiez-vous vers le forum GTAForums (en anglais)\n\nVoulez-vous ouvrir le fichier LisezMoi "
                   "de Dunvik" DUNVIK_VERSION " ?";
    if (AskYesNo(this, "Information", text, MessageKind::Information) != Answer::Yes)
        return;
    QString readme = ProgramDataFile("LisezMoi.html");
    if (QFileInfo(readme).isFile())
        OpenInBrowser(QUrl::fromLocalFile(readme));
    else
        ShowError("L'aide de Dunvik n'a pas été trouvée! (LisezMoi.html)");
}

void TfmMain::BuildMenus()
{
    miFile = menuBar()->addMenu("Fichier");
    miEdit = menuBar()->addMenu("Edition");
    miCommands = menuBar()->addMenu("Commandes");
    miTools = menuBar()->addMenu("Outils");
    miHelp = menuBar()->addMenu("Aide");
    // This submenu is added before the table is read, so it stands above the other items of
    // "Outils".
    miSort = miTools->addMenu("Trié par");
    pmMenu = new QMenu(this);
    connect(miFile, &QMenu::aboutToShow, this, &TfmMain::miFileClick);
    connect(miEdit, &QMenu::aboutToShow, this, &TfmMain::miEditClick);
    connect(miCommands, &QMenu::aboutToShow, this, &TfmMain::miCommandsClick);
    // The context menu uses the rules of "Commandes", which set both groups of items together.
    connect(pmMenu, &QMenu::aboutToShow, this, &TfmMain::miCommandsClick);
    connect(miTools, &QMenu::aboutToShow, this, &TfmMain::miToolsClick);
    // The top menu "Fichier" carries Ctrl+O itself: the key runs the rules and nothing else.
    miFile->menuAction()->setShortcut(QKeySequence("Ctrl+O"));

    for (const MenuItem& row : MenuItems) {
        QMenu* menu = this->*row.menu;
        if (!row.item) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(row.caption);
        item->setObjectName(row.name);
        item->setData(row.tag);
        item->setShortcut(QKeySequence(row.shortcut));
        // The function pointer is copied into the lambda, and every choice goes through Guarded,
        // so no exception of a command reaches Qt's event loop.
        connect(item, &QAction::triggered, this, [this, choose = row.choose] { Guarded([&] { choose(*this); }); });
        this->*row.item = item;
    }
    // miToolsClick sets the check marks from the options. That cannot start a sort, since
    // setChecked does not emit triggered, the only signal connected to the commands.
    miSortOffset->setCheckable(true);
    miSortName->setCheckable(true);
    // For a scroll area the position comes in viewport coordinates, so the viewport does the
    // mapping; the list widget itself would be off by its frame.
    connect(lbDisplay, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmMenu->exec(lbDisplay->viewport()->mapToGlobal(at)); });
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut acts as if its menus had been opened and the item chosen: Qt asks the focused
    // widget first (ShortcutOverride), then triggers the item only if it is enabled. So the rules
    // run here; while busy the key is kept from every shortcut.
    if (event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    // The application filter also sees the keys of dialogs and other windows; those pass through
    // untouched, so typing in a dialog is never blocked by the busy state.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
        if (busy_) {
            // Accepting a ShortcutOverride tells Qt that the key is wanted as ordinary input, so
            // no shortcut is triggered for it.
            event->accept();
            return true;
        }
        RunMenuRules();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::RunMenuRules()
{
    miFileClick();
    miEditClick();
    miCommandsClick();
    miToolsClick();
}

void TfmMain::miFileClick() { miClose->setEnabled(editor.Loaded()); }

void TfmMain::miEditClick()
{
    for (QAction* item : {miSelectAll, miFind, miFindNext})
        item->setEnabled(editor.Loaded());
}

void TfmMain::miCommandsClick()
{
    for (QAction* item : {miAdd, miImport, miRebuild})
        item->setEnabled(editor.Loaded());
    int selected = editor.lbDisplay.SelectedCount();
    for (QAction* item : {miExtract, miReplace, miDelete, miRename, miPMExtract, miPMReplace, miPMDelete, miPMRename})
        item->setEnabled(selected >= 1);
    for (QAction* item : {miReplace, miRename, miPMReplace, miPMRename})
        item->setEnabled(selected == 1);
    miPMCopyName->setEnabled(selected >= 1);
    miPMPreview->setEnabled(editor.Loaded() && lbDisplay->currentIndex().isValid());
}

void TfmMain::miToolsClick()
{
    miSort->menuAction()->setEnabled(editor.Loaded());
    miPreview->setEnabled(editor.Loaded());
    miVerify->setEnabled(editor.Loaded());
    miSortOffset->setChecked(Options.SortType == SortOrder::Directory);
    miSortName->setChecked(Options.SortType == SortOrder::Name);
}

void TfmMain::miFindClick()
{
    auto* dialog = new FindDialog(Q(Options.LastFindStr).left(255), this);
    connect(dialog, &FindDialog::shown, this, [this] {
        // The flag is set before Working(true) and cleared only after Working(false), which reads
        // it. Cleared too early, it would let a change made by another program during the search
        // be taken as the window's own, and never be reloaded.
        searching_ = true;
        Working(true);
    });
    connect(dialog, &FindDialog::closed, this, [this] {
        Working(false);
        searching_ = false;
    });
    connect(dialog, &FindDialog::findRequested, this, [this, dialog] {
        // The dialog is closed before the search runs, so the busy state it holds ends first and
        // the search starts as any other command. The text is stored in the options, where
        // "Chercher encore" finds it.
        dialog->close();
        Options.LastFindStr = dialog->Text().toStdString();
        Guarded([this] { editor.DoFind(false, Options.LastFindStr); });
    });
    dialog->show();
}

std::vector<std::string> TfmMain::DroppedFiles(const QMimeData& data)
{
    std::vector<std::string> files;
    for (const QUrl& url : data.urls()) {
        // One address that is not local empties the whole list, and TakesDrop refuses an empty
        // list: a mixed drop is refused, not taken in part.
        if (!url.isLocalFile())
            return {};
        files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

bool TfmMain::TakesDrop(const std::vector<std::string>& files) const
{
    // Only files, as the add dialog offers: a folder, a pipe or a device is refused at once, so a
    // drop never waits on a pipe nor ends in an error box.
    bool allFiles = std::all_of(files.begin(), files.end(), [](const std::string& file) {
        return QFileInfo(QString::fromStdString(file)).isFile();
    });
    // A single .img is taken even with no archive open. Two of them are not an archive to open but
    // files to add, so they need an open one.
    bool oneArchive = files.size() == 1 && IsArchiveFile(files.front());
    // The window's own rows, dragged out and back, would only come back as copies of themselves.
    QString ownDrag = dragFolder_.isEmpty() ? QString() : dragFolder_ + "/";
    // The slash at the end of the prefix keeps a folder whose name merely begins the same from
    // matching. The empty case is tested first, since every string starts with an empty one.
    bool ownRows = !ownDrag.isEmpty() && std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        return QString::fromStdString(file).startsWith(ownDrag);
    });
    // The empty test is needed beside allFiles, because all_of is true for an empty list.
    return !busy_ && !files.empty() && allFiles && !ownRows && (oneArchive || editor.Loaded());
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (TakesDrop(DroppedFiles(*event->mimeData()))) {
        // The action is forced to a copy, so that the source does not take the drop for a move and
        // remove its own files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void TfmMain::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files = DroppedFiles(*event->mimeData());
    if (!TakesDrop(files))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The work runs once the file manager has its answer, from the message loop, as a menu
    // command would.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            // The check is made again because the state can change between the drop and this
            // queued call: the window may be busy by now or a file gone. The list is captured by
            // value, as the event's data does not last that long.
            if (!TakesDrop(files))
                return;
            Guarded([&] {
                // A single .img is opened even when an archive is already loaded. Other files go
                // to the import as soon as they name an existing entry, and are added otherwise.
                if (files.size() == 1 && IsArchiveFile(files.front())) {
                    if (!OfferedToPreviousApplication(files.front()))
                        editor.OpenChosenArchive(files.front());
                } else if (editor.NamesAnEntry(files)) {
                    editor.ImportChosenFiles(files);
                } else
                    editor.AddChosenFiles(files);
            });
        },
        Qt::QueuedConnection);
}

QMimeData* TfmMain::SelectedEntriesForDrag()
{
    if (busy_ || editor.lbDisplay.SelectedCount() == 0)
        return nullptr;
    std::vector<int> rows = editor.lbDisplay.SelectedRows();
    std::int64_t bytes = 0;
    for (int row : rows)
        bytes += editor.RowEntry(row).DataLength();
    if (rows.size() > LargeDragEntries || bytes > LargeDragBytes) {
        QLocale french(QLocale::French, QLocale::France);
        QString question =
            QString("Glisser %1 %2 (%3) ? Ils seront d'abord écrits dans un dossier temporaire.")
                .arg(french.toString(static_cast<qulonglong>(rows.size())), rows.size() == 1 ? "fichier" : "fichiers",
                     french.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
        if (Confirm(question.toStdString()) != Answer::Yes)
            return nullptr;
    }
    RemoveDragFolder();
    std::string folder = (QDir::tempPath() + "/dunvik-XXXXXX").toStdString();
    if (!::mkdtemp(folder.data()))  // a folder of the user's own, mode 0700
        ThrowErrno(errno);
    dragFolder_ = QString::fromStdString(folder);
    // An archive changed by another program is reloaded instead, and the drag offers nothing.
    editor.ExtractSelectionTo(folder + "/");
    std::set<QString> names;  // two entries of one name make one file, as in the extract command
    QList<QUrl> urls;
    for (int row : editor.lbDisplay.SelectedRows()) {
        const ArchiveEntry& entry = editor.RowEntry(row);
        QString path = dragFolder_ + "/" + QString::fromStdString(Cp1252ToUtf8(entry.Name()));
        if (names.insert(path).second)
            urls.push_back(QUrl::fromLocalFile(path));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void TfmMain::DragEnded(bool dropped)
{
    // Files dropped are the receiver's to read, perhaps after the drop: they stay until the next drag.
    if (!dropped)
        RemoveDragFolder();
}

void TfmMain::RemoveDragFolder()
{
    if (!dragFolder_.isEmpty())
        QDir(dragFolder_).removeRecursively();
    dragFolder_.clear();
}

void TfmMain::CopySelectedNames()
{
    QStringList names;
    for (int row : editor.lbDisplay.SelectedRows())
        names << Q(Cp1252ToUtf8(editor.RowEntry(row).Name()));
    if (!names.isEmpty())
        QApplication::clipboard()->setText(names.join('\n'));
}

void TfmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The list keeps 8 pixels free on both sides, 19 above for the headings and 6 below. With no
    // layout on the central area, this is the only place that sizes the list.
    lbDisplay->resize(central_->width() - 16, central_->height() - 25);
    statusPanel0->setFixedWidth(width() - 125);
}

void TfmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Without a window manager nobody hands a new window the keyboard: it takes it itself.
    activateWindow();
    lbDisplay->setFocus();
}

void TfmMain::Status(const std::string& text)
{
    // During a command every text is kept, and the screen follows when it is due.
    status_ = text;
    // While busy, the text waits for ProcessMessages, a box or the end of the command to show it;
    // texts replaced before then never reach the screen.
    statusShown_ = false;
    if (!busy_)
        ShowPendingStatus();
}

void TfmMain::ShowPendingStatus()
{
    if (statusShown_)
        return;
    statusPanel0->setText(Q(status_));
    statusShown_ = true;
}

void TfmMain::Working(bool busy)
{
    lbDisplay->setEnabled(!busy);
    for (QMenu* menu : {miFile, miEdit, miCommands, miTools, miHelp})
        menu->menuAction()->setEnabled(!busy);
    // Only a real change of state touches the cursor, because Qt stacks override cursors: after
    // two calls with true and one with false, a cursor pushed twice would stay a wait cursor. This
    // is why busy_ keeps its old value until further down.
    if (busy && !busy_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && busy_) {
        QApplication::restoreOverrideCursor();
        lbDisplay->setFocus();  // disabling the list took the keyboard from it
        ShowPendingStatus();
        // The files as a command of the window's left them are its own; the find dialog writes nothing.
        if (!searching_)
            watcher_->TakeCurrentAsOwn();
    }
    busy_ = busy;
    // busy_ is updated just above because Idle reads it. Inside a guarded command Idle is still
    // false and Guarded does the look when it ends; this branch serves work that ends outside a
    // handler, such as closing the find dialog.
    if (!busy && lookWhenIdle_ && Idle()) {
        lookWhenIdle_ = false;
        watcher_->LookAgain();
    }
}

void TfmMain::ProcessMessages()
{
    // A command may call this as often as it likes; the pacer decides when the screen is due. The
    // status is set before events are processed, and since those may include user input, the busy
    // state has to be on already.
    if (!pacer_.Due())
        return;
    ShowPendingStatus();
    QCoreApplication::processEvents();
}

// A box in the middle of a command comes over the command's latest status text.
void TfmMain::ShowError(const std::string& text)
{
    ShowPendingStatus();
    ShowMessage(this, MessageKind::Error, Q(text));
}

void TfmMain::ShowWarning(const std::string& text)
{
    ShowPendingStatus();
    ShowMessage(this, MessageKind::Warning, Q(text));
}

Answer TfmMain::Confirm(const std::string& text)
{
    ShowPendingStatus();
    return AskYesNo(this, "Confirmation", Q(text), MessageKind::Question);
}

std::vector<std::string> TfmMain::OpenFiles(const OpenFileRequest& request)
{
    // Only the dialog of "Ouvrir" is followed by the offer. Files chosen for other commands are
    // returned as they are, archive or not.
    std::vector<std::string> chosen = ChooseFiles(this, request);
    // A file that is no archive, handed to its own application instead, leaves the open archive be.
    if (choosingArchive_ && chosen.size() == 1 && OfferedToPreviousApplication(chosen.front()))
        return {};
    return chosen;
}

std::optional<std::string> TfmMain::PromptText(const std::string& caption, const std::string& prompt,
                                               const std::string& initial)
{
    return AskText(this, Q(caption), Q(prompt), Q(initial));
}

std::optional<std::string> TfmMain::BrowseForFolder(const std::string& initialFolder, const std::string& title)
{
    return PickFolder(this, Q(initialFolder), Q(title), "Extraire les Fichiers...");
}

std::optional<std::string> TfmMain::BrowseForGameFolder(const std::string& initialFolder)
{
    return PickFolder(this, Q(initialFolder),
                      "Le dossier du jeu, celui qui contient data et models :", GameFolderCaption);
}

void TfmMain::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }

void TfmMain::SetCountPanel(const std::string& text) { statusPanel1->setText(Q(text)); }

void TfmMain::ListRebuilt()
{
    model_->Reset();
    emit host_->ArchiveChanged();
    watcher_->Watch(editor.Loaded() ? editor.Opened().Files() : std::vector<std::string>());
}

// The modal test covers boxes opened outside a guarded handler. A reload beneath an open question
// could change the entries the question is about.
bool TfmMain::Idle() const { return !busy_ && handlerDepth_ == 0 && !QApplication::activeModalWidget(); }

void TfmMain::ArchiveChangedOnDisk()
{
    if (!Idle()) {
        lookWhenIdle_ = true;
        return;
    }
    // A file missing a moment, while another program puts a new one in place, is looked at again
    // when the folder changes.
    if (!editor.Loaded() || !watcher_->ChangedByOther() || !watcher_->AllPresent())
        return;
    Guarded([this] {
        // Another program that holds the archive is still at work: its changes are read once it is done.
        if (editor.Opened().HeldByAnotherProgram()) {
            watcher_->LookAgain(4 * ArchiveWatcher::SettleMs);
            return;
        }
        editor.ReloadChangedByOther();
    });
}

void TfmMain::ListSelectionChanged() { lbDisplay->scrollTo(model_->index(editor.lbDisplay.Current())); }

}  // namespace dunvik
