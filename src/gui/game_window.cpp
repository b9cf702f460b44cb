#include "game_window.h"

#include "archive/archive_error.h"
#include "archive_host.h"
#include "game/mods.h"
#include "platform/cp1252.h"
#include "window_helpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

namespace dunvik {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The path with its extension replaced by ".dir", as the two-file form names its directory.
std::string DirectoryBeside(const std::string& shown)
{
    std::size_t dot = shown.rfind('.');
    std::size_t slash = shown.rfind('/');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? shown : shown.substr(0, dot)) +
           ".dir";
}

}  // namespace

std::string UnopenableArchiveText(Game game, const std::string& shown, ArchiveState state)
{
    std::string name = GameName(game);
    if (game == Game::SA)
        return state == ArchiveState::Missing
                   ? "L'archive " + shown + " est introuvable : " + name +
                         " attend ce fichier, une archive d'un seul " + "fichier qui commence par « VER2 »."
                   : "Le fichier " + shown + " n'est pas une archive : " + name +
                         " attend une archive d'un seul fichier qui commence par « VER2 ».";
    return state == ArchiveState::Missing
               ? "L'archive " + shown + " est introuvable : " + name +
                     " attend ce fichier de données et, à côté, son " + "répertoire " + DirectoryBeside(shown) + "."
               : "Le fichier " + shown + " n'est pas une archive : " + name + " attend à côté de lui son répertoire " +
                     DirectoryBeside(shown) + ".";
}

GameWindow::GameWindow(ArchiveHost& host) : QWidget(&host.Window(), Qt::Window), host_(host)
{
    setObjectName("GameWindow");
    resize(720, 480);
    KeepAsToolWindow(this, host.WindowPlaces(), "GameFolder");
    caption = new QLabel(this);
    archives = new QTreeWidget(this);
    archives->setObjectName("archives");
    archives->setHeaderLabels({"Archive", "Nommée par", "Forme", "Entrées", "État", ""});
    archives->setRootIsDecorated(false);
    archives->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every column but the data file's line keeps its text whole; that one takes what is left and
    // shows itself whole in its tooltip.
    archives->header()->setStretchLastSection(false);
    archives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    archives->header()->setSectionResizeMode(OriginColumn, QHeaderView::Stretch);
    archives->setTextElideMode(Qt::ElideMiddle);
    limits = new QLabel(this);
    limits->setWordWrap(true);
    conflicts = new QListWidget(this);
    conflicts->setObjectName("conflicts");
    conflicts->setWordWrap(true);
    registerButton = new QPushButton(this);
    unregisterButton = new QPushButton(this);
    reloadButton = new QPushButton("Relire", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(new QLabel("Archives chargées, dans l'ordre où le jeu les inscrit, puis celles du dossier "
                                 "qu'il ne charge pas :",
                                 this));
    layout->addWidget(archives, 2);
    layout->addWidget(limits);
    layout->addWidget(new QLabel("Noms présents dans plusieurs archives :", this));
    layout->addWidget(conflicts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(registerButton);
    buttons->addWidget(unregisterButton);
    buttons->addStretch();
    buttons->addWidget(reloadButton);
    layout->addLayout(buttons);

    connect(archives, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenArchiveOfRow(archives->indexOfTopLevelItem(item)); });
    connect(archives, &QTreeWidget::itemSelectionChanged, this, &GameWindow::UpdateButtons);
    connect(registerButton, &QPushButton::clicked, this,
            [this] { ChangeRegistration(archives->indexOfTopLevelItem(archives->currentItem()), true); });
    connect(unregisterButton, &QPushButton::clicked, this,
            [this] { ChangeRegistration(archives->indexOfTopLevelItem(archives->currentItem()), false); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { host_.Guarded([this] { Reload(); }); });
}

void GameWindow::Show(GameFolder folder)
{
    // What an interrupted install or uninstall of a mod left is finished or undone first.
    if (std::string settled = SettleInterruptedModWork(folder); !settled.empty()) {
        host_.Status(settled);
        folder = ReadGameFolder(folder.root);
    }
    std::optional<Row> chosen = RowAt(archives->indexOfTopLevelItem(archives->currentItem()));
    folder_ = std::move(folder);
    surveyed_ = SurveyArchives(folder_);
    unloaded_ = UnloadedArchives(folder_);
    setWindowTitle(Q("Dossier du jeu - " + GameName(folder_.game)));
    caption->setText(Q(GameName(folder_.game) + " : " + PrintableUtf8(folder_.root)));
    archives->clear();
    for (const SurveyedArchive& archive : surveyed_) {
        QString origin = Q(folder_.Origin(archive.registration));
        if (!archive.registration.lineText.empty())
            origin += " : " + Q(archive.registration.lineText);
        auto* item = new QTreeWidgetItem(
            {Q(archive.registration.shown), origin, Q(FormText(archive)),
             archive.opened ? QString::number(archive.entries.size()) : QString(),
             Q(StateText(archive.state) + (archive.problem.empty() ? "" : " (" + archive.problem + ")"))});
        item->setToolTip(OriginColumn, origin);
        archives->addTopLevelItem(item);
    }
    for (const UnloadedArchive& archive : unloaded_) {
        auto* item = new QTreeWidgetItem({Q(archive.shown), QString(), QString(), QString(), "non chargée"});
        archives->addTopLevelItem(item);
        auto* add = new QPushButton("Inscrire", archives);
        add->setEnabled(folder_.archives.size() < static_cast<std::size_t>(folder_.Profile().archives));
        add->setToolTip(Q("Inscrire " + archive.shown + " dans " + folder_.ownData.shown));
        connect(add, &QPushButton::clicked, this, [this, item] {
            archives->setCurrentItem(item);
            ChangeRegistration(archives->indexOfTopLevelItem(item), true);
        });
        archives->setItemWidget(item, ActionColumn, add);
    }
    LimitReport report = CheckLimits(folder_, surveyed_);
    QString text = QString("Archives : %1 sur %2 au plus. Dictionnaires de textures : %3 pour %4 emplacements.")
                       .arg(report.archives)
                       .arg(folder_.Profile().archives)
                       .arg(report.textureDictionaries)
                       .arg(report.textureDictionarySlots);
    for (const std::string& passed : report.passed)
        text += "\n" + Q(passed);
    limits->setText(text);
    conflicts->clear();
    for (const Conflict& conflict : FindConflicts(folder_, surveyed_))
        conflicts->addItem(Q(conflict.text));
    if (conflicts->count() == 0)
        conflicts->addItem("Aucun nom n'est dans plusieurs archives.");
    if (!chosen)
        lastOpen_ = host_.Opened() ? host_.Opened()->ImgFile() : std::string();
    ChooseRow(chosen ? chosen->shown : std::string());
    UpdateButtons();
    PresentToolWindow(this, &host_.Window());
}

std::optional<GameWindow::Row> GameWindow::RowAt(int row) const
{
    if (row < 0)
        return std::nullopt;
    auto at = static_cast<std::size_t>(row);
    if (at < surveyed_.size()) {
        const RegisteredArchive& registration = surveyed_[at].registration;
        return Row{registration.path, registration.shown, true,
                   registration.source == RegisteredArchive::Source::OwnData, surveyed_[at].state};
    }
    at -= surveyed_.size();
    if (at < unloaded_.size())
        return Row{unloaded_[at].path, unloaded_[at].shown, false, false, ArchiveState::Present};
    return std::nullopt;
}

void GameWindow::ChooseRow(const std::string& shown)
{
    // The row chosen before stays chosen; else that of the main window's open archive, if listed.
    const Archive* open = host_.Opened();
    for (int row = 0; row < archives->topLevelItemCount(); ++row) {
        std::optional<Row> listed = RowAt(row);
        std::error_code absent;  // a missing archive is no file at all
        bool same = shown.empty() ? open && std::filesystem::equivalent(listed->path, open->ImgFile(), absent)
                                  : listed->shown == shown;
        if (same) {
            archives->setCurrentItem(archives->topLevelItem(row));
            return;
        }
    }
    archives->setCurrentItem(nullptr);
}

void GameWindow::Reload()
{
    GameFolder folder = ReadGameFolder(folder_.root);
    RequireDataFilesRead(folder);
    Show(std::move(folder));
}

void GameWindow::changeEvent(QEvent* event)
{
    // Coming back after another archive was opened in the main window, the user finds it chosen.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        std::string open = host_.Opened() ? host_.Opened()->ImgFile() : std::string();
        if (open != lastOpen_) {
            lastOpen_ = open;
            ChooseRow(std::string());
        }
        UpdateButtons();
    }
    QWidget::changeEvent(event);
}

void GameWindow::UpdateButtons()
{
    std::optional<Row> chosen = RowAt(archives->indexOfTopLevelItem(archives->currentItem()));
    bool registers =
        chosen && !chosen->loaded && folder_.archives.size() < static_cast<std::size_t>(folder_.Profile().archives);
    bool removes = chosen && chosen->removable;
    // The file's name only, so that a long path does not widen the window; the tooltip says all.
    std::string name = chosen ? std::filesystem::path(chosen->shown).filename().string() : std::string();
    registerButton->setText(Q(registers ? "Inscrire " + name : std::string("Inscrire l'archive choisie")));
    registerButton->setToolTip(registers ? Q("Inscrire " + chosen->shown + " dans " + folder_.ownData.shown) : "");
    unregisterButton->setText(Q(removes ? "Retirer " + name : std::string("Retirer l'archive choisie")));
    unregisterButton->setToolTip(removes ? Q("Retirer " + chosen->shown + " de " + folder_.ownData.shown) : "");
    registerButton->setEnabled(registers);
    unregisterButton->setEnabled(removes);
}

void GameWindow::OpenArchiveOfRow(int row)
{
    std::optional<Row> chosen = RowAt(row);
    if (!chosen)
        return;
    host_.Guarded([&] {
        // The open archive stays open when the one asked for cannot be.
        if (chosen->state == ArchiveState::Missing || chosen->state == ArchiveState::NotAnArchive)
            throw ArchiveError(ArchiveError::Kind::Refused,
                               UnopenableArchiveText(folder_.game, chosen->shown, chosen->state));
        host_.OpenArchive(chosen->path);
    });
    UpdateButtons();
}

void GameWindow::ChangeRegistration(int row, bool add)
{
    host_.Guarded([&] {
        UpdateButtons();
        std::optional<Row> chosen = RowAt(row);
        if (!chosen || (add ? chosen->loaded : !chosen->removable))
            return;
        std::string img = chosen->path;
        std::string question = add ? "Inscrire l'archive " + PrintableUtf8(img) + " dans " + folder_.ownData.shown +
                                         " pour que " + GameName(folder_.game) + " la charge ?"
                                   : "Retirer l'archive " + PrintableUtf8(img) + " de " + folder_.ownData.shown +
                                         " ? " + GameName(folder_.game) + " ne la chargera plus.";
        if (host_.Confirm(question) != Answer::Yes)
            return;
        try {
            if (add)
                RegisterArchive(folder_, img);
            else
                UnregisterArchive(folder_, img);
        } catch (const ArchiveError& refusal) {
            // What another program wrote is shown as it now is.
            if (refusal.kind() == ArchiveError::Kind::Changed)
                Reload();
            throw;
        }
        Reload();
        host_.Status(add ? "Archive inscrite dans " + folder_.ownData.shown + "."
                         : "Archive retirée de " + folder_.ownData.shown + ".");
    });
}

void ShowGameWindow(ArchiveHost& host, GameFolder folder)
{
    auto* window = host.Window().findChild<GameWindow*>();
    if (!window)
        window = new GameWindow(host);
    window->Show(std::move(folder));
}

}  // namespace dunvik
