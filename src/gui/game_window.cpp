#include "game_window.h"

#include "archive/archive_error.h"
#include "archive_host.h"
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

namespace dunvik {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

GameWindow::GameWindow(ArchiveHost& host) : QWidget(&host.Window(), Qt::Window), host_(host)
{
    setObjectName("GameWindow");
    resize(720, 480);
    KeepAsToolWindow(this, host.WindowPlaces(), "GameFolder");
    caption = new QLabel(this);
    archives = new QTreeWidget(this);
    archives->setObjectName("archives");
    archives->setHeaderLabels({"Archive", "Nommée par", "Forme", "Entrées", "État"});
    archives->setRootIsDecorated(false);
    archives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    limits = new QLabel(this);
    limits->setWordWrap(true);
    conflicts = new QListWidget(this);
    conflicts->setObjectName("conflicts");
    conflicts->setWordWrap(true);
    registerButton = new QPushButton("Inscrire l'archive ouverte", this);
    unregisterButton = new QPushButton("Retirer l'archive ouverte", this);
    reloadButton = new QPushButton("Relire", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(new QLabel("Archives chargées, dans l'ordre où le jeu les inscrit :", this));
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
    connect(registerButton, &QPushButton::clicked, this, [this] { ChangeRegistration(true); });
    connect(unregisterButton, &QPushButton::clicked, this, [this] { ChangeRegistration(false); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { host_.Guarded([this] { Reload(); }); });
}

void GameWindow::Show(GameFolder folder)
{
    folder_ = std::move(folder);
    surveyed_ = SurveyArchives(folder_);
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
        archives->addTopLevelItem(item);
    }
    LimitReport report = CheckLimits(folder_, surveyed_);
    QString text = QString("Archives : %1 sur %2 au plus. Dictionnaires de textures : %3 pour %4 emplacements.")
                       .arg(report.archives)
                       .arg(MaxArchives)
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
    UpdateButtons();
    PresentToolWindow(this, &host_.Window());
}

void GameWindow::Reload() { Show(ReadGameFolder(folder_.root)); }

void GameWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        UpdateButtons();
    QWidget::changeEvent(event);
}

void GameWindow::UpdateButtons()
{
    registerButton->setEnabled(host_.Opened() != nullptr);
    unregisterButton->setEnabled(host_.Opened() != nullptr);
}

void GameWindow::OpenArchiveOfRow(int row)
{
    if (row < 0 || row >= static_cast<int>(surveyed_.size()))
        return;
    std::string path = surveyed_[static_cast<std::size_t>(row)].registration.path;
    host_.Guarded([&] { host_.OpenArchive(path); });
    UpdateButtons();
}

void GameWindow::ChangeRegistration(bool add)
{
    host_.Guarded([&] {
        UpdateButtons();
        if (!host_.Opened())
            return;
        std::string img = host_.Opened()->ImgFile();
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
