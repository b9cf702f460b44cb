#include "unitMain.h"

#include "archive/text.h"
#include "dialogs.h"
#include "entry_list_model.h"
#include "platform/desktop_integration.h"
#include "settings/association.h"
#include "settings/settings.h"
#include "unitAbout.h"
#include "unitOptions.h"
#include "window_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>

namespace dunvik {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The central area draws the three bold column headings above the list.
class HeadingArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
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

}  // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont small = font();
    small.setPixelSize(11);  // 8 points at 96 dots per inch, the size the columns are laid out for
    setFont(small);
    central_ = new HeadingArea(this);
    setCentralWidget(central_);

    model_ = new EntryListModel(editor.lbDisplay, this);
    lbDisplay = new QListView(central_);
    lbDisplay->setObjectName("lbDisplay");
    lbDisplay->setModel(model_);
    lbDisplay->setItemDelegate(new EntryRowDelegate(lbDisplay));
    lbDisplay->setUniformItemSizes(true);
    lbDisplay->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbDisplay->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    lbDisplay->move(8, 19);
    connect(lbDisplay->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfmMain::OnUserSelection);
    connect(lbDisplay->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!syncing_)
                    editor.lbDisplay.SetCurrent(current.isValid() ? current.row() : 0);
            });

    statusPanel0 = new QLabel(this);
    statusPanel1 = new QLabel(this);
    statusBar()->addWidget(statusPanel0);
    statusBar()->addWidget(statusPanel1, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(19);

    BuildMenus();
    setFixedWidth(350);
    setMinimumHeight(225);
    resize(350, 254);
}

TfmMain::~TfmMain() = default;

void TfmMain::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), Q(ErrorBoxText(error)),
                        QMessageBox::NoButton, this);
        box.addButton("OK", QMessageBox::AcceptRole);
        box.exec();
    }
}

void TfmMain::FormCreate(const QStringList& arguments)
{
    SetCaption(std::string("Dunvik - ") + PublisherLabel);
    QApplication::setApplicationName(windowTitle());
    Status("Dunvik 1.3 prêt.");
    setWindowIcon(ApplicationIcon());
    CentreOnScreen(this);
    Guarded([&] {
        LoadSettings(Options, *this, ProgramFolder().toStdString());
        MakeAssoc(Options, RunningProgramPath(), ProgramDataFile("icons").toStdString());
        if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile())
            editor.DoOpenArchive(arguments.first().toStdString());
    });
}

void TfmMain::FormDestroy()
{
    Guarded([this] { SaveSettings(Options); });
}

void TfmMain::miOptionsClick()
{
    TfmOptions dialog(Options.ShowSplash, Options.AssocIMG, this);
    if (dialog.exec() == QDialog::Accepted)
        ApplyOptions(Options, dialog.cbShowSplash->isChecked(), dialog.cbFileAssocIMG->isChecked(),
                     RunningProgramPath(), ProgramDataFile("icons").toStdString());
}

void TfmMain::miAboutClick()
{
    TfmAbout about;
    about.setWindowModality(Qt::ApplicationModal);
    about.exec();
}

void TfmMain::miDoHelpClick()
{
    QString text = "La seule aide disponible est un fichier LisezMoi.\nSi vous avez besoin d'aide supplémentaire, "
                   "dirigiez-vous vers le forum GTAForums (en anglais)\n\nVoulez-vous ouvrir le fichier LisezMoi "
                   "de Dunvik1.3 ?";
    if (AskYesNo(this, "Information", text, MessageKind::Information) != Answer::Yes)
        return;
    QString readme = ProgramDataFile("LisezMoi.html");
    if (QFileInfo(readme).isFile())
        OpenInBrowser(QUrl::fromLocalFile(readme));
    else
        ShowError("L'aide de Dunvik n'a pas été trouvée! (LisezMoi.html)");
}

QAction* TfmMain::AddItem(QMenu* menu, const std::string& name, const QString& caption, int tag,
                          const QString& shortcut, const std::function<void()>& handler)
{
    QAction* item = menu->addAction(shortcut.isEmpty() ? caption : caption + "\t" + shortcut);
    item->setObjectName(Q(name));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    items[name] = item;
    return item;
}

void TfmMain::AddShortcut(const QString& keys, const std::vector<QMenu*>& path, QAction* item)
{
    auto* shortcut = new QShortcut(QKeySequence(keys), this);
    connect(shortcut, &QShortcut::activated, this, [this, path, item] {
        if (busy_)
            return;
        for (QMenu* menu : path)
            emit menu->aboutToShow();
        if (item && item->isEnabled())
            item->trigger();
    });
}

void TfmMain::BuildMenus()
{
    QMenu* file = menuBar()->addMenu("Fichier");
    QMenu* edit = menuBar()->addMenu("Edition");
    QMenu* commands = menuBar()->addMenu("Commandes");
    QMenu* tools = menuBar()->addMenu("Outils");
    QMenu* help = menuBar()->addMenu("Aide");
    menus = {{"miFile", file}, {"miEdit", edit}, {"miCommands", commands}, {"miTools", tools}, {"miHelp", help}};
    connect(file, &QMenu::aboutToShow, this, &TfmMain::miFileClick);
    connect(edit, &QMenu::aboutToShow, this, &TfmMain::miEditClick);
    connect(commands, &QMenu::aboutToShow, this, &TfmMain::miCommandsClick);
    connect(tools, &QMenu::aboutToShow, this, &TfmMain::miToolsClick);

    AddItem(file, "miOpen", "Ouvrir", 0, "Ctrl+L", [this] { editor.OpenArchive(); });
    AddItem(file, "miClose", "Fermer", 0, "", [this] { editor.CloseArchive(); });
    file->addSeparator();
    AddItem(file, "miExit", "Quitter", 0, "", [this] {
        editor.CloseArchive();
        close();
    });

    AddItem(edit, "miSelectAll", "Tout sélectionner", 0, "", [this] {
        editor.miSelectAllClick();
    });
    AddItem(edit, "miFind", "Recherche", 1, "F2", [this] { Find(1); });
    AddItem(edit, "miFindNext", "Chercher encore", 2, "F3", [this] { Find(2); });

    auto command = [this](int tag) { return [this, tag] { CommandSelect(tag); }; };
    AddItem(commands, "miAdd", "Ajouter", 1, "Ctrl+A", command(1));
    AddItem(commands, "miRebuild", "Reconstruire l'Archive", 2, "", command(2));
    commands->addSeparator();
    AddItem(commands, "miExtract", "Extraire", 3, "Ctrl+E", command(3));
    AddItem(commands, "miReplace", "Remplacer", 4, "Ctrl+R", command(4));
    AddItem(commands, "miDelete", "Supprimer", 5, "Suppr", command(5));
    AddItem(commands, "miRename", "Renommer", 6, "F4", command(6));

    QMenu* sort = tools->addMenu("Trié par");
    menus["miSort"] = sort;
    items["miSort"] = sort->menuAction();
    AddItem(sort, "miSortOffset", "Offset", 1, "", [this] { editor.SortClick(1); })->setCheckable(true);
    AddItem(sort, "miSortName", "Nom", 2, "", [this] { editor.SortClick(2); })->setCheckable(true);
    AddItem(tools, "miOptions", "Options", 0, "", [this] { miOptionsClick(); });

    AddItem(help, "miDoHelp", "Aide", 0, "F1", [this] { miDoHelpClick(); });
    help->addSeparator();
    AddItem(help, "miAbout", "A propos", 0, "", [this] { miAboutClick(); });

    auto* popup = new QMenu(this);
    menus["pmMenu"] = popup;
    connect(popup, &QMenu::aboutToShow, this, &TfmMain::miCommandsClick);
    AddItem(popup, "miPMExtract", "Extraire", 3, "", command(3));
    AddItem(popup, "miPMReplace", "Remplacer", 4, "", command(4));
    AddItem(popup, "miPMDelete", "Supprimer", 5, "", command(5));
    AddItem(popup, "miPMRename", "Renommer", 6, "", command(6));
    connect(lbDisplay, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->exec(lbDisplay->viewport()->mapToGlobal(at)); });

    AddShortcut("Ctrl+O", {file}, nullptr);
    AddShortcut("Ctrl+L", {file}, items["miOpen"]);
    AddShortcut("F2", {edit}, items["miFind"]);
    AddShortcut("F3", {edit}, items["miFindNext"]);
    AddShortcut("Ctrl+A", {commands}, items["miAdd"]);
    AddShortcut("Ctrl+E", {commands}, items["miExtract"]);
    AddShortcut("Ctrl+R", {commands}, items["miReplace"]);
    AddShortcut("Del", {commands}, items["miDelete"]);
    AddShortcut("F4", {commands}, items["miRename"]);
    AddShortcut("F1", {help}, items["miDoHelp"]);
}

void TfmMain::miFileClick() { items["miClose"]->setEnabled(editor.Archive.Loaded); }

void TfmMain::miEditClick()
{
    for (const char* name : {"miSelectAll", "miFind", "miFindNext"})
        items[name]->setEnabled(editor.Archive.Loaded);
}

void TfmMain::miCommandsClick()
{
    items["miAdd"]->setEnabled(editor.Archive.Loaded);
    items["miRebuild"]->setEnabled(editor.Archive.Loaded);
    int selected = editor.lbDisplay.SelectedCount();
    for (const char* name : {"miExtract", "miReplace", "miDelete", "miRename", "miPMExtract", "miPMReplace",
                             "miPMDelete", "miPMRename"})
        items[name]->setEnabled(selected >= 1);
    for (const char* name : {"miReplace", "miRename", "miPMReplace", "miPMRename"})
        items[name]->setEnabled(selected == 1);
}

void TfmMain::miToolsClick()
{
    items["miSort"]->setEnabled(editor.Archive.Loaded);
    items["miSortOffset"]->setChecked(Options.SortType == 0);
    items["miSortName"]->setChecked(Options.SortType == 1);
}

void TfmMain::CommandSelect(int tag)
{
    switch (tag) {
    case 1: editor.AddFiles(); break;
    case 2: editor.RebuildArchive(); break;
    case 3: editor.ExtractFiles(); break;
    case 4: editor.ReplaceFile(); break;
    case 5: editor.DeleteFiles(); break;
    case 6: editor.RenameFile(); break;
    default: break;
    }
}

void TfmMain::Find(int tag)
{
    if (tag == 1) {
        auto* dialog = new FindDialog(Q(Options.LastFindStr).left(255), this);
        connect(dialog, &FindDialog::shown, this, [this] { Working(true); });
        connect(dialog, &FindDialog::closed, this, [this] { Working(false); });
        connect(dialog, &FindDialog::findRequested, this, [this, dialog] {
            dialog->close();
            Options.LastFindStr = dialog->Text().toStdString();
            Guarded([this] { editor.DoFind(false, Options.LastFindStr); });
        });
        dialog->show();
    } else if (tag == 2) {
        editor.DoFind(true, Options.LastFindStr);
    }
}

void TfmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    lbDisplay->resize(central_->width() - 16, central_->height() - 25);
    statusPanel0->setFixedWidth(width() - 125);
}

void TfmMain::Status(const std::string& text) { statusPanel0->setText(Q(text)); }

void TfmMain::Working(bool busy)
{
    lbDisplay->setEnabled(!busy);
    for (const char* name : {"miFile", "miEdit", "miCommands", "miTools", "miHelp"})
        menus[name]->menuAction()->setEnabled(!busy);
    if (busy && !busy_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!busy && busy_)
        QApplication::restoreOverrideCursor();
    busy_ = busy;
}

void TfmMain::ProcessMessages() { QCoreApplication::processEvents(); }

void TfmMain::ShowError(const std::string& text) { ShowMessage(this, MessageKind::Error, Q(text)); }

void TfmMain::ShowWarning(const std::string& text) { ShowMessage(this, MessageKind::Warning, Q(text)); }

Answer TfmMain::Confirm(const std::string& text) { return AskYesNo(this, "Confirmation", Q(text), MessageKind::Question); }

std::vector<std::string> TfmMain::OpenFiles(const OpenFileRequest& request)
{
    return ChooseFiles(this, request);
}

std::optional<std::string> TfmMain::PromptText(const std::string& caption, const std::string& prompt,
                                               const std::string& initial)
{
    return AskText(this, Q(caption), Q(prompt), Q(initial));
}

std::optional<std::string> TfmMain::BrowseForFolder(const std::string& initialFolder, const std::string& title)
{
    return PickFolder(this, Q(initialFolder), Q(title));
}

void TfmMain::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }

void TfmMain::SetCountPanel(const std::string& text) { statusPanel1->setText(Q(text)); }

void TfmMain::ListRebuilt()
{
    syncing_ = true;
    model_->Reset();
    syncing_ = false;
    SyncSelectionToView();
}

void TfmMain::ListSelectionChanged() { SyncSelectionToView(); }

void TfmMain::SyncSelectionToView()
{
    syncing_ = true;
    QItemSelection selection;
    const EntryList& rows = editor.lbDisplay;
    for (int row = 0; row < rows.Count();) {
        if (!rows.IsSelected(row)) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < rows.Count() && rows.IsSelected(last + 1))
            ++last;
        selection.select(model_->index(row), model_->index(last));
        row = last + 1;
    }
    QItemSelectionModel* model = lbDisplay->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (rows.Count() > 0) {
        QModelIndex current = model_->index(rows.Current());
        model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        lbDisplay->scrollTo(current);
    }
    syncing_ = false;
}

void TfmMain::OnUserSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (syncing_)
        return;
    for (const QModelIndex& index : deselected.indexes())
        editor.lbDisplay.SetSelected(index.row(), false);
    for (const QModelIndex& index : selected.indexes())
        editor.lbDisplay.SetSelected(index.row(), true);
    editor.lbDisplayClick();
}

}  // namespace dunvik
