#include "dialogs.h"

#include "window_helpers.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

namespace dunvik {
namespace {

// A message box centred on the screen once it has sized itself to its text, which tells a close
// from its title bar apart from the Escape key.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool closedFromTitleBar = false;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The base class settles the box's size here, so centring has to come after it.
        QMessageBox::showEvent(event);
        CentreOnScreen(this);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // A spontaneous event comes from the window system; a close made by the program's own code
        // leaves the flag false.
        if (event->spontaneous())
            closedFromTitleBar = true;
        QMessageBox::closeEvent(event);
    }
};

// The size, type and date columns of Qt's file dialog, as Qt would write them but in the default
// locale (French) rather than the system's, and with the type names that Qt's French translation
// lacks.
class FrenchFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // The name column, and roles such as icon and alignment, keep the source model's answers;
        // so does a source that is not a QFileSystemModel.
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy, and the file model understands only its own indexes.
        QFileInfo info = files->fileInfo(mapToSource(index));
        QLocale french;
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : french.formattedDataSize(info.size());
        case 2:
            if (info.isDir())
                return QString("Dossier");
            // The suffix is what follows the last dot: "gta3.img" gives "Fichier img" and
            // "a.tar.gz" gives "Fichier gz".
            return info.suffix().isEmpty() ? QString("Fichier") : "Fichier " + info.suffix();
        default: return french.toString(info.lastModified(), QLocale::ShortFormat);
        }
    }
};

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

QString CaptionOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error: return "Erreur";
    case MessageKind::Warning: return "Avertissement";
    case MessageKind::Information: return "Information";
    case MessageKind::Question: return "Confirmation";
    }
    return {};
}

}  // namespace

void ShowMessage(QWidget* owner, MessageKind kind, const QString& text, const QString& caption)
{
    CentredBox box(IconOf(kind), caption.isEmpty() ? CaptionOf(kind) : caption, text, QMessageBox::NoButton, owner);
    box.addButton("OK", QMessageBox::AcceptRole);
    ExecModal(box, owner);
}

Answer AskYesNo(QWidget* owner, const QString& caption, const QString& text, MessageKind kind)
{
    CentredBox box(IconOf(kind), caption, text, QMessageBox::NoButton, owner);
    QPushButton* yes = box.addButton("&Oui", QMessageBox::YesRole);
    QPushButton* no = box.addButton("&Non", QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    ExecModal(box, owner);
    if (box.closedFromTitleBar)
        return Answer::Cancel;
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
}

std::vector<std::string> ChooseFiles(QWidget* owner, const OpenFileRequest& request)
{
    QString filter = QString::fromStdString(request.filter);
    QString description = filter.section('|', 0, 0), pattern = filter.section('|', 1, 1);
    // "*.*" takes every name on Windows, dotted or not; here that is "*". The dialog shows the
    // description alone, as the filter's text is written, and matches the pattern after it.
    if (pattern == "*.*")
        pattern = "*";
    QFileDialog dialog(owner, QString::fromStdString(request.title), QString::fromStdString(request.initialDir),
                       description + " (" + pattern.replace(';', ' ') + ")");
    // Qt's own dialog, in French like the rest of the program.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setProxyModel(new FrenchFileColumns(&dialog));
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.defaultName.empty())
        dialog.selectFile(QString::fromStdString(request.defaultName));
    std::vector<std::string> chosen;
    if (ExecModal(dialog, owner) == QDialog::Accepted)
        for (const QString& path : dialog.selectedFiles())
            chosen.push_back(path.toStdString());
    return chosen;
}

std::optional<std::string> AskText(QWidget* owner, const QString& caption, const QString& prompt,
                                   const QString& initial)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* field = new QLineEdit(&dialog);
    field->setObjectName("promptField");
    field->setMaxLength(255);
    field->setText(initial.left(255));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Annuler", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.adjustSize();
    CentreOnScreen(&dialog);
    if (ExecModal(dialog, owner) != QDialog::Accepted)
        return std::nullopt;
    return field->text().toStdString();
}

std::optional<std::string> PickFolder(QWidget* owner, const QString& initialFolder, const QString& prompt,
                                      const QString& caption)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* model = new QFileSystemModel(&dialog);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setRootPath("/");
    auto* tree = new QTreeView(&dialog);
    tree->setObjectName("folderTree");
    tree->setModel(model);
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    tree->setHeaderHidden(true);
    // The folder chosen, as a path the user may also type; the tree follows it when it names a folder.
    auto* path = new QLineEdit(&dialog);
    path->setObjectName("folderPath");
    auto* newFolder = new QPushButton("Nouveau dossier...", &dialog);
    newFolder->setObjectName("newFolder");
    newFolder->setAutoDefault(false);
    auto showFolder = [tree, model](const QString& folder) {
        QModelIndex index = model->index(QDir::cleanPath(folder));
        if (!index.isValid())
            return;
        QSignalBlocker quiet(tree->selectionModel());
        tree->setCurrentIndex(index);
        tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    };
    QString start = initialFolder.isEmpty() ? QDir::homePath() : initialFolder;
    path->setText(QDir::cleanPath(start));
    QPersistentModelIndex startIndex = model->index(QDir::cleanPath(start));
    if (startIndex.isValid()) {
        tree->setCurrentIndex(startIndex);
        // The model reads folders in the background: the rows above the initial folder arrive
        // after this, so scroll again as each folder on its way is read, until the user moves.
        QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [tree, startIndex] {
            if (tree->currentIndex() == startIndex)
                tree->scrollTo(startIndex, QAbstractItemView::PositionAtCenter);
        });
    }
    layout->addWidget(tree);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path, 1);
    pathRow->addWidget(newFolder);
    layout->addLayout(pathRow);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Annuler", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    auto update = [&] {
        bool isFolder = QFileInfo(path->text()).isDir();
        ok->setEnabled(isFolder);
        newFolder->setEnabled(isFolder);
    };
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [&](const QModelIndex& current) {
                         if (current.isValid())
                             path->setText(model->filePath(current));
                     });
    QObject::connect(path, &QLineEdit::textChanged, &dialog, [&](const QString& text) {
        update();
        if (QFileInfo(text).isDir())
            showFolder(text);
    });
    QObject::connect(newFolder, &QPushButton::clicked, &dialog, [&] {
        std::optional<std::string> name =
            AskText(&dialog, "Nouveau dossier", "Nom du nouveau dossier :", "Nouveau dossier");
        if (!name)
            return;
        QString folderName = QString::fromStdString(*name);
        QDir parent(path->text());
        if (folderName.isEmpty() || folderName == "." || folderName == ".." || folderName.contains('/') ||
            !parent.mkdir(folderName)) {
            ShowMessage(&dialog, MessageKind::Error,
                        "Impossible de créer le dossier « " + folderName + " » dans " + parent.path() + ".");
            return;
        }
        path->setText(parent.filePath(folderName));
    });
    update();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(360, 440);
    if (ExecModal(dialog, owner) != QDialog::Accepted)
        return std::nullopt;
    QString chosen = QDir::cleanPath(path->text());
    if (!QFileInfo(chosen).isDir())
        return std::nullopt;
    return chosen.toStdString();
}

FindDialog::FindDialog(const QString& text, QWidget* owner) : QDialog(owner)
{
    // The dialog deletes itself once closed, so it must be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Rechercher");
    auto* layout = new QHBoxLayout(this);
    field_ = new QLineEdit(text, this);
    field_->setObjectName("findField");
    field_->setMaxLength(255);
    layout->addWidget(field_);
    auto* find = new QPushButton("Suivant", this);
    find->setObjectName("findButton");
    find->setDefault(true);
    auto* close = new QPushButton("Fermer", this);
    close->setObjectName("closeButton");
    layout->addWidget(find);
    layout->addWidget(close);
    // One signal is forwarded to the other without closing the dialog, so the search can be
    // repeated. As the default button, it also answers Enter.
    connect(find, &QPushButton::clicked, this, &FindDialog::findRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Every way out (the close button, the title bar, Escape) ends in finished().
    connect(this, &QDialog::finished, this, &FindDialog::closed);
    // Typing replaces the earlier text rather than adding to it.
    field_->selectAll();
}

QString FindDialog::Text() const { return field_->text(); }

void FindDialog::showEvent(QShowEvent* event)
{
    // The base class handles the event first, so shown() goes out after Qt's own work. It is sent
    // on each show event, not just the first.
    QDialog::showEvent(event);
    emit shown();
}

}  // namespace dunvik
