#include "verify_window.h"

#include "archive/text.h"
#include "archive_host.h"
#include "usecases/check_archive.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dunvik {
namespace {

// The combo box's rows after the first, which is "without the game's view".
constexpr Game Games[] = {Game::III, Game::VC, Game::SA};

}  // namespace

VerifyWindow::VerifyWindow(ArchiveHost& host) : QWidget(&host.Window(), Qt::Window), host_(host)
{
    setObjectName("verifyWindow");
    setWindowTitle("Vérifier l'archive");
    resize(640, 360);
    KeepAsToolWindow(this, host.WindowPlaces(), "Verify");
    game = new QComboBox(this);
    game->addItem("Sans la vue du jeu");
    for (Game each : Games)
        game->addItem("Vue du jeu : " + QString::fromStdString(GameName(each)));
    again = new QPushButton("Vérifier", this);
    findings = new QListWidget(this);
    findings->setWordWrap(true);
    count = new QLabel(this);
    auto* top = new QHBoxLayout;
    top->addWidget(game, 1);
    top->addWidget(again);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(findings, 1);
    layout->addWidget(count);
    connect(again, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(game, &QComboBox::activated, this, [this] { Refresh(); });
}

void VerifyWindow::Start()
{
    game->setCurrentIndex(0);
    if (const Archive* archive = host_.Opened()) {
        try {
            Game shown = ArchiveCheck(*archive).GameToCheck();
            for (int i = 0; i < 3; ++i)
                if (Games[i] == shown)
                    game->setCurrentIndex(i + 1);
        } catch (const std::exception&) {
            // The check that follows tells what cannot be read.
        }
    }
    Refresh();
}

void VerifyWindow::Refresh()
{
    findings->clear();
    const Archive* archive = host_.Opened();
    if (!archive) {
        count->setText("Aucune archive ouverte.");
        return;
    }
    std::vector<Finding> found;
    try {
        std::optional<Game> chosen;
        if (game->currentIndex() > 0)
            chosen = Games[game->currentIndex() - 1];
        found = ArchiveCheck(*archive).Findings(chosen);
    } catch (const std::exception& error) {
        found.push_back({"error", ErrorBoxText(error)});
    }
    for (const Finding& finding : found) {
        auto* item = new QListWidgetItem(QString::fromStdString(finding.text), findings);
        item->setData(Qt::UserRole, QString::fromStdString(finding.kind));
    }
    count->setText(found.empty() ? QString("Aucun problème trouvé.")
                                 : QString("%1 problème(s) trouvé(s).").arg(found.size()));
}

void ShowVerifyWindow(ArchiveHost& host)
{
    auto* window = host.Window().findChild<VerifyWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new VerifyWindow(host);
    PresentToolWindow(window, &host.Window());
    window->Start();
}

}  // namespace dunvik
