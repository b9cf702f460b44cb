#include "game_window.h"

#include "game_check_panel.h"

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

// A mod's install or uninstall as the window shows it: each step in the status bar, the windows
// drawn between two.
class StatusProgress : public Progress {
public:
    explicit StatusProgress(ArchiveHost& host) : host_(host) {}
    void Report(const std::string& text, int, int) override
    {
        host_.Status(text);
        host_.ProcessMessages();
    }
    void CheckCancelled() override {}

private:
    ArchiveHost& host_;
};

// The changes as lines of a question; a long list ends with how many more there are.
std::string ChangeLines(const std::vector<ModChange>& changes, bool conditional)
{
    constexpr std::size_t Shown = 20;
    std::string text;
    for (std::size_t i = 0; i < changes.size() && i < Shown; ++i)
        text += "\n" + changes[i].Text(conditional);
    if (changes.size() > Shown)
        text += "\n... et " + std::to_string(changes.size() - Shown) + " autres.";
    return text;
}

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
    mods = new QListWidget(this);
    mods->setObjectName("mods");
    installButton = new QPushButton("Installer un mod...", this);
    uninstallButton = new QPushButton("Désinstaller le mod", this);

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
    layout->addWidget(new QLabel("Mods installés, dans l'ordre :", this));
    layout->addWidget(mods, 1);
    auto* modButtons = new QHBoxLayout;
    modButtons->addWidget(installButton);
    modButtons->addWidget(uninstallButton);
    modButtons->addStretch();
    layout->addLayout(modButtons);
    gameCheck = new GameCheckPanel(host_, this);
    layout->addWidget(gameCheck, 2);

    connect(archives, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenArchiveOfRow(archives->indexOfTopLevelItem(item)); });
    connect(archives, &QTreeWidget::itemSelectionChanged, this, &GameWindow::UpdateButtons);
    connect(registerButton, &QPushButton::clicked, this,
            [this] { ChangeRegistration(archives->indexOfTopLevelItem(archives->currentItem()), true); });
    connect(unregisterButton, &QPushButton::clicked, this,
            [this] { ChangeRegistration(archives->indexOfTopLevelItem(archives->currentItem()), false); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { host_.Guarded([this] { Reload(); }); });
    connect(mods, &QListWidget::itemSelectionChanged, this,
            [this] { uninstallButton->setEnabled(mods->currentRow() >= 0 && !mods->selectedItems().isEmpty()); });
    connect(installButton, &QPushButton::clicked, this, [this] { host_.Guarded([this] { InstallMod(); }); });
    connect(uninstallButton, &QPushButton::clicked, this, [this] { host_.Guarded([this] { UninstallMod(); }); });
}

void GameWindow::InstallMod()
{
    std::optional<std::string> chosen = host_.ChooseFolder("Dossier du mod");
    if (!chosen)
        return;
    {
        ModStore store(folder_);
        ModStore::InstallPlan plan = store.PlanInstall(*chosen, "");
        if (host_.Confirm("Installer le mod « " + plan.name + " » ? Il" + ChangeLines(plan.changes, true) +
                          "\nCe qu'il remplace est gardé pour sa désinstallation.") != Answer::Yes)
            return;
        StatusProgress progress(host_);
        store.Install(plan, progress);
        host_.Status("Mod « " + plan.name + " » installé.");
    }
    Reload();
}

void GameWindow::UninstallMod()
{
    int row = mods->currentRow();
    if (row < 0 || row >= static_cast<int>(installed_.size()))
        return;
    std::string name = installed_[static_cast<std::size_t>(row)].name;
    std::string problems;
    {
        ModStore store(folder_);
        ModStore::UninstallPlan plan = store.PlanUninstall(name, false);
        std::string question = "Désinstaller le mod « " + name +
                               " » ? Il remet ce qu'il avait remplacé et retire ce "
                               "qu'il avait ajouté.";
        if (!plan.leftAlone.empty()) {
            question += "\nChangé depuis l'installation par un autre programme, laissé tel quel :";
            for (const ModChange& change : plan.leftAlone)
                question += "\n" + change.Shown();
        }
        if (host_.Confirm(question) != Answer::Yes)
            return;
        StatusProgress progress(host_);
        problems = store.Uninstall(plan, progress);
    }
    Reload();
    if (!problems.empty())
        throw ArchiveError(ArchiveError::Kind::Refused,
                           problems +
                               "Le mod est désinstallé, mais ce qui précède ne tient pas ce qui était là avant lui.");
    host_.Status("Mod « " + name + " » désinstallé.");
}

void GameWindow::Show(GameFolder folder)
{
    gameCheck->SetFolder(folder.root);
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
             archive.form ? QString::number(archive.entries.size()) : QString(),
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
    installed_ = InstalledModsOf(folder_);
    mods->clear();
    for (std::size_t i = 0; i < installed_.size(); ++i) {
        const InstalledMod& mod = installed_[i];
        auto* item = new QListWidgetItem(Q(std::to_string(i + 1) + ". " + mod.name + ", installé le " + mod.date +
                                           " (UTC) : " + std::to_string(mod.changes.size()) + " changement" +
                                           (mod.changes.size() > 1 ? "s" : "")),
                                         mods);
        item->setToolTip(Q(ChangeLines(mod.changes, false).substr(1)));
    }
    uninstallButton->setEnabled(false);
    PresentToolWindow(this, host_.Window());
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
