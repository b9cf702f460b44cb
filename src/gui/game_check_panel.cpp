#include "game_check_panel.h"

#include "archive/text.h"
#include "archive_host.h"
#include "game/game_paths.h"
#include "game/game_snapshot.h"
#include "platform/cp1252.h"
#include "usecases/check_game.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace dunvik {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

struct Cancelled {};

// The worker's progress, read by the window's timer; a cancel stops the work at its next step.
class SharedProgress : public Progress {
public:
    explicit SharedProgress(GameCheckPanel::Work& work) : work_(work) {}
    void Report(const std::string&, int done, int total) override
    {
        work_.done = done;
        work_.total = total;
    }
    void CheckCancelled() override
    {
        if (work_.cancel)
            throw Cancelled{};
    }

private:
    GameCheckPanel::Work& work_;
};

GameCheckPanel::Target TargetOf(const LoadedGame& game, std::size_t fileIndex, std::size_t archiveIndex,
                                std::int32_t index, int line)
{
    GameCheckPanel::Target target;
    if (fileIndex != NoFile) {
        target.file = game.files[fileIndex].text.path;
        target.shownFile = game.files[fileIndex].text.shown;
        target.line = line;
    } else if (archiveIndex != NoFile) {
        target.archive = game.archives[archiveIndex].registration.path;
        target.index = index;
    }
    return target;
}

GameCheckPanel::Outcome CheckWork(const std::string& root, GameCheckPanel::Work& work)
{
    GameCheckPanel::Outcome outcome;
    SharedProgress progress(work);
    LoadedGame game = LoadGame(ReadGameFolder(root));
    progress.CheckCancelled();
    std::vector<GameFinding> findings = GameCheckFindings(game);
    progress.CheckCancelled();
    outcome.heading = findings.empty() ? "Aucun problème trouvé." : std::to_string(findings.size()) + " constat(s) :";
    for (const GameFinding& finding : findings) {
        outcome.lines.push_back(finding.text);
        outcome.targets.push_back(TargetOf(game, finding.fileIndex, finding.archiveIndex, finding.index, finding.line));
    }
    return outcome;
}

GameCheckPanel::Outcome CompareWork(const std::string& root, GameCheckPanel::Work& work)
{
    GameCheckPanel::Outcome outcome;
    SharedProgress progress(work);
    LoadedGame game = LoadGame(ReadGameFolder(root), LoadParts::Files);
    std::optional<GameState> before = LatestSnapshot(game.folder);
    if (!before) {
        outcome.heading = "Aucun état enregistré de ce jeu : « Enregistrer l'état actuel » en enregistre un.";
        return outcome;
    }
    std::vector<GameChange> changes = CompareStates(*before, CurrentState(game, &*before, progress));
    progress.CheckCancelled();
    outcome.heading = changes.empty() ? "Rien n'a changé depuis l'état enregistré le " + before->takenAt + " (UTC)."
                                      : "Depuis l'état enregistré le " + before->takenAt + " (UTC) :";
    GamePaths paths(game.folder.root);
    for (const GameChange& change : changes) {
        outcome.lines.push_back(change.sentence);
        GameCheckPanel::Target target;
        if (!change.archive.empty()) {
            for (const SurveyedArchive& archive : game.archives)
                if (archive.registration.shown == change.archive)
                    target.archive = archive.registration.path;
        } else if (change.kind.starts_with("line") || change.kind == "file-changed") {
            FoundPath found = paths.Find(change.file);
            if (found.found)
                target.file = found.path;
            target.shownFile = change.file;
            target.line = change.kind == "line-added" ? change.line : 0;
        }
        outcome.targets.push_back(target);
    }
    return outcome;
}

GameCheckPanel::Outcome SaveWork(const std::string& root, GameCheckPanel::Work& work)
{
    GameCheckPanel::Outcome outcome;
    SharedProgress progress(work);
    LoadedGame game = LoadGame(ReadGameFolder(root), LoadParts::Files);
    std::optional<GameState> before = LatestSnapshot(game.folder);
    GameState state = CurrentState(game, before ? &*before : nullptr, progress);
    progress.CheckCancelled();  // the last moment a cancel stops it: once written, it is said so
    outcome.heading = "État du jeu enregistré dans " + PrintableUtf8(WriteSnapshot(game.folder, state)) + ".";
    return outcome;
}

}  // namespace

GameCheckPanel::GameCheckPanel(ArchiveHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName("gameCheck");
    checkButton = new QPushButton("Vérifier le jeu", this);
    compareButton = new QPushButton("Comparer à l'état enregistré", this);
    saveButton = new QPushButton("Enregistrer l'état actuel", this);
    cancelButton = new QPushButton("Annuler", this);
    progress = new QProgressBar(this);
    heading = new QLabel(this);
    heading->setWordWrap(true);
    results = new QListWidget(this);
    results->setObjectName("gameFindings");
    results->setWordWrap(true);
    fileView = new QPlainTextEdit(this);
    fileView->setReadOnly(true);
    fileView->setObjectName("gameFile");
    fileView->hide();
    // The lists take room only once they have something to show, so the window keeps its size.
    results->hide();
    heading->hide();
    timer_ = new QTimer(this);
    timer_->setInterval(100);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkButton);
    buttons->addWidget(compareButton);
    buttons->addWidget(saveButton);
    buttons->addStretch();
    buttons->addWidget(progress);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    layout->addWidget(heading);
    layout->addWidget(results, 1);
    layout->addWidget(fileView, 1);

    connect(checkButton, &QPushButton::clicked, this, [this] { Start("Vérification du jeu...", CheckWork); });
    connect(compareButton, &QPushButton::clicked, this,
            [this] { Start("Comparaison à l'état enregistré...", CompareWork); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Start("Enregistrement de l'état du jeu...", SaveWork); });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (work_)
            work_->cancel = true;
    });
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &GameCheckPanel::Finished);
    connect(timer_, &QTimer::timeout, this, &GameCheckPanel::ShowProgress);
    connect(results, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Open(results->row(item)); });
    UpdateButtons();
}

GameCheckPanel::~GameCheckPanel()
{
    if (work_)
        work_->cancel = true;
    watcher_.waitForFinished();
}

void GameCheckPanel::SetFolder(const std::string& root)
{
    if (root != root_) {
        results->clear();
        results->hide();
        heading->clear();
        heading->hide();
        fileView->hide();
        targets_.clear();
    }
    root_ = root;
    UpdateButtons();
}

bool GameCheckPanel::Busy() const { return work_ != nullptr; }

void GameCheckPanel::UpdateButtons()
{
    for (QPushButton* button : {checkButton, compareButton, saveButton})
        button->setEnabled(!Busy() && !root_.empty());
    cancelButton->setVisible(Busy());
    progress->setVisible(Busy());
}

void GameCheckPanel::Start(const QString& what, Outcome (*run)(const std::string&, Work&))
{
    if (Busy() || root_.empty())
        return;
    work_ = std::make_shared<Work>();
    results->clear();
    results->hide();
    fileView->hide();
    targets_.clear();
    heading->setText(what);
    heading->show();
    progress->setRange(0, 0);
    std::shared_ptr<Work> work = work_;
    std::string root = root_;
    watcher_.setFuture(QtConcurrent::run([work, root, run] {
        Outcome outcome;
        try {
            outcome = run(root, *work);
        } catch (const Cancelled&) {
            outcome.cancelled = true;
        } catch (const std::exception& error) {
            outcome.error = ErrorBoxText(error);
        }
        return outcome;
    }));
    timer_->start();
    UpdateButtons();
}

void GameCheckPanel::ShowProgress()
{
    if (!work_)
        return;
    int total = work_->total;
    if (total > 0) {
        progress->setRange(0, total);
        progress->setValue(work_->done);
    }
}

void GameCheckPanel::Finished()
{
    timer_->stop();
    work_.reset();
    Outcome outcome = watcher_.result();
    UpdateButtons();
    if (outcome.cancelled) {
        heading->setText("Annulé.");
        return;
    }
    if (!outcome.error.empty()) {
        heading->setText(Q(outcome.error));
        return;
    }
    heading->setText(Q(outcome.heading));
    for (const std::string& line : outcome.lines)
        results->addItem(Q(line));
    results->setVisible(results->count() > 0);
    targets_ = std::move(outcome.targets);
}

void GameCheckPanel::Open(int row)
{
    if (row < 0 || row >= static_cast<int>(targets_.size()))
        return;
    Target target = targets_[static_cast<std::size_t>(row)];
    if (!target.archive.empty()) {
        host_.Guarded([&] {
            host_.OpenArchive(target.archive);
            const Archive* open = host_.Opened();
            if (open && target.index >= 0 && target.index < open->Count())
                host_.GoToEntry(target.index);
        });
        return;
    }
    if (target.file.empty())
        return;
    GameTextFile text = ReadGameTextFile(target.file, target.shownFile);
    // Shown by lines, as the game reads them: a "\r" before a line break is no character of its own.
    QString shown = Q(Cp1252ToUtf8(text.bytes));
    shown.replace("\r\n", "\n");
    fileView->setPlainText(shown);
    fileView->setDocumentTitle(Q(target.shownFile));
    fileView->show();
    if (target.line > 0) {
        QTextCursor cursor(fileView->document()->findBlockByNumber(target.line - 1));
        cursor.select(QTextCursor::LineUnderCursor);
        fileView->setTextCursor(cursor);
        fileView->centerCursor();
    }
    heading->setText(Q(target.shownFile + (target.line > 0 ? ", ligne " + std::to_string(target.line) : "") +
                       (text.problem.empty() ? "" : " : " + text.problem)));
}

}  // namespace dunvik
