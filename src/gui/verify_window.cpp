#include "verify_window.h"

#include "archive/text.h"
#include "archive_host.h"
#include "platform/cp1252.h"
#include "usecases/check_archive.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <map>

namespace dunvik {
namespace {

// The combo box's rows after the first, which is "without the game's view".
constexpr Game Games[] = {Game::III, Game::VC, Game::SA};

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A group's row holds no finding: its internal id is 0; a finding's row, its group's place plus one.
constexpr quintptr GroupRow = 0;

// Opens the archive anew, away from the window's thread, so that nothing the main window does to
// its own while the check runs can reach it; then checks it as `check --game` does.
CheckOutcome RunCheck(int generation, std::string img, bool chooseGame, std::optional<Game> game)
{
    CheckOutcome outcome;
    outcome.generation = generation;
    outcome.archive = img;
    outcome.game = game;
    try {
        Archive archive = Archive::Open(img);
        ArchiveCheck check(archive);
        if (chooseGame) {
            Game chosen = check.GameToCheck();
            outcome.game = chosen == Game::Unknown ? std::nullopt : std::optional<Game>(chosen);
        }
        outcome.findings = check.Findings(outcome.game);
    } catch (const std::exception& error) {
        outcome.error = ErrorBoxText(error);
    }
    return outcome;
}

QString EntryColumn(const Finding& finding)
{
    if (finding.index >= 0)
        return Q(DisplayName(finding.name)) + QString(" (#%1)").arg(finding.index);
    if (!finding.file.empty())
        return Q(finding.file) + (finding.line > 0 ? QString(", ligne %1").arg(finding.line) : QString());
    return {};
}

}  // namespace

QString FindingsModel::GroupName(const std::string& kind)
{
    static const std::map<std::string, const char*, std::less<>> names = {
        {"past-end", "Entrées au-delà de la fin du fichier IMG"},
        {"out-of-range", "Entrées hors des 2 Gio du fichier IMG"},
        {"negative", "Valeurs négatives"},
        {"overlap", "Entrées qui se chevauchent"},
        {"bad-name", "Noms impossibles à extraire"},
        {"duplicate", "Noms en double"},
        {"partial-record", "Enregistrement incomplet du répertoire"},
        {"partial-sector", "Secteur incomplet"},
        {"unnamed-space", "Espace sans nom"},
        {"interrupted", "Restes d'une commande interrompue"},
        {"unusable-leftover", "Restes inutilisables"},
        {"missing-img", "Fichier IMG absent"},
        {"in-directory", "Données dans l'en-tête ou le répertoire"},
        {"second-size", "Second champ de taille non nul"},
        {"game-layout", "Entrées que le jeu lira mal (ordre des données)"},
        {"game-duplicate", "Noms en double pour le jeu"},
        {"game-name-unterminated", "Noms de 24 octets sans NUL"},
        {"game-name-no-dot", "Noms sans « . »"},
        {"game-name-long", "Noms trop longs pour le jeu"},
        {"game-extension", "Extensions que le jeu ne lit pas"},
        {"game-extension-case", "Casse des extensions"},
        {"game-other-game", "Entrées faites pour un autre jeu"},
        {"game-content", "Contenus que le jeu ne lira pas"},
        {"game-limit", "Limites du jeu"},
        {"game-not-loaded", "Archive que le jeu ne charge pas"},
        {"game-conflict-used", "Copies que le jeu utilise"},
        {"game-conflict-unread", "Copies que le jeu ne lit jamais"},
        {"error", "Erreurs"},
    };
    auto found = names.find(kind);
    return found != names.end() ? QString(found->second) : "Autres constats (" + Q(kind) + ")";
}

void FindingsModel::Show(std::vector<Finding> findings)
{
    beginResetModel();
    findings_ = std::move(findings);
    groups_.clear();
    std::map<std::string, std::size_t, std::less<>> placeOf;
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        auto [place, added] = placeOf.try_emplace(findings_[i].kind, groups_.size());
        if (added)
            groups_.push_back({findings_[i].kind, {}, {}});
        groups_[place->second].members.push_back(static_cast<int>(i));
    }
    ApplyFilter();
    endResetModel();
}

void FindingsModel::SetFilter(const QString& filter)
{
    if (filter == filter_)
        return;
    beginResetModel();
    filter_ = filter;
    ApplyFilter();
    endResetModel();
}

void FindingsModel::ApplyFilter()
{
    shownGroups_.clear();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        group.kept.clear();
        for (int member : group.members) {
            const Finding& finding = findings_[static_cast<std::size_t>(member)];
            if (filter_.isEmpty() || Q(finding.text).contains(filter_, Qt::CaseInsensitive) ||
                EntryColumn(finding).contains(filter_, Qt::CaseInsensitive))
                group.kept.push_back(member);
        }
        if (!group.kept.empty())
            shownGroups_.push_back(static_cast<int>(g));
    }
}

int FindingsModel::Kept() const
{
    int kept = 0;
    for (int g : shownGroups_)
        kept += static_cast<int>(groups_[static_cast<std::size_t>(g)].kept.size());
    return kept;
}

const Finding* FindingsModel::FindingAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == GroupRow)
        return nullptr;
    const Group& group = groups_[static_cast<std::size_t>(shownGroups_[index.internalId() - 1])];
    return &findings_[static_cast<std::size_t>(group.kept[static_cast<std::size_t>(index.row())])];
}

QModelIndex FindingsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= 2 || row >= rowCount(parent))
        return {};
    return createIndex(row, column, parent.isValid() ? static_cast<quintptr>(parent.row()) + 1 : GroupRow);
}

QModelIndex FindingsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == GroupRow)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, GroupRow);
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(shownGroups_.size());
    if (parent.internalId() != GroupRow || parent.column() != 0)
        return 0;
    return static_cast<int>(
        groups_[static_cast<std::size_t>(shownGroups_[static_cast<std::size_t>(parent.row())])].kept.size());
}

int FindingsModel::columnCount(const QModelIndex&) const { return 2; }

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == GroupRow) {
        const Group& group = groups_[static_cast<std::size_t>(shownGroups_[static_cast<std::size_t>(index.row())])];
        if (role == Qt::DisplayRole && index.column() == 0)
            return GroupName(group.kind) + QString(" (%1)").arg(group.kept.size());
        if (role == Qt::UserRole)
            return Q(group.kind);
        return {};
    }
    const Finding& finding = *FindingAt(index);
    switch (role) {
    case Qt::DisplayRole: return index.column() == 0 ? Q(finding.text) : EntryColumn(finding);
    case Qt::ToolTipRole: return Q(finding.text);
    case Qt::UserRole: return Q(finding.kind);
    default: return {};
    }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QString("Constat") : QString("Entrée");
}

VerifyWindow::VerifyWindow(ArchiveHost& host) : QWidget(&host.Window(), Qt::Window), host_(host)
{
    setObjectName("verifyWindow");
    setWindowTitle("Vérifier l'archive");
    resize(640, 360);
    KeepAsToolWindow(this, host.WindowPlaces(), "Verify");
    checked = new QLabel(this);
    checked->setWordWrap(true);
    checked->setTextInteractionFlags(Qt::TextSelectableByMouse);
    game = new QComboBox(this);
    game->addItem("Sans la vue du jeu");
    for (Game each : Games)
        game->addItem("Vue du jeu : " + QString::fromStdString(GameName(each)));
    again = new QPushButton("Vérifier", this);
    filter = new QLineEdit(this);
    filter->setPlaceholderText("Filtrer les constats");
    filter->setClearButtonEnabled(true);
    progress = new QProgressBar(this);
    progress->setRange(0, 0);  // the check does not say how far it is: the bar only shows it runs
    progress->setFormat("Vérification...");
    cancel = new QPushButton("Annuler", this);
    model = new FindingsModel(this);
    findings = new QTreeView(this);
    findings->setObjectName("findings");
    findings->setModel(model);
    findings->setUniformRowHeights(true);
    findings->setWordWrap(false);
    findings->setTextElideMode(Qt::ElideRight);
    findings->header()->setStretchLastSection(false);
    findings->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    findings->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    findings->header()->resizeSection(1, 180);
    count = new QLabel(this);
    rebuild = new QPushButton("Reconstruire l'Archive", this);
    rebuild->setToolTip("Une reconstruction de l'archive corrige les constats marqués comme tels.");

    auto* top = new QHBoxLayout;
    top->addWidget(game, 1);
    top->addWidget(again);
    auto* running = new QHBoxLayout;
    running->addWidget(progress, 1);
    running->addWidget(cancel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(count, 1);
    bottom->addWidget(rebuild);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(checked);
    layout->addLayout(top);
    layout->addWidget(filter);
    layout->addLayout(running);
    layout->addWidget(findings, 1);
    layout->addLayout(bottom);
    progress->hide();
    cancel->hide();
    rebuild->hide();

    watcher_ = new QFutureWatcher<CheckOutcome>(this);
    connect(watcher_, &QFutureWatcher<CheckOutcome>::finished, this, [this] {
        if (!watcher_->isCanceled() && watcher_->future().resultCount() == 1)
            ShowOutcome(watcher_->future().takeResult());
    });
    connect(again, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(game, &QComboBox::activated, this, [this] { Refresh(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        model->SetFilter(text);
        findings->expandAll();
        ShowCount();
    });
    connect(findings, &QAbstractItemView::doubleClicked, this, &VerifyWindow::GoToFinding);
    connect(rebuild, &QPushButton::clicked, this, [this] { host_.Rebuild(); });
    // The window follows the open archive: another one, a reload, any change of the window's own.
    connect(&host, &ArchiveHost::ArchiveChanged, this, [this] {
        if (isVisible())
            Check(host_.Opened() == nullptr || host_.Opened()->ImgFile() != checkedArchive_);
    });
}

VerifyWindow::~VerifyWindow() { watcher_->cancel(); }

void VerifyWindow::Start() { Check(true); }

void VerifyWindow::Refresh() { Check(false); }

bool VerifyWindow::Settled() const { return shownGeneration_ == generation_; }

void VerifyWindow::Cancel()
{
    // The check cannot be stopped in its course; its outcome, when it comes, is let go.
    shownGeneration_ = ++generation_;
    progress->hide();
    cancel->hide();
    checked->setText(checked->text() + " Vérification annulée.");
}

void VerifyWindow::Check(bool chooseGame)
{
    ++generation_;
    const Archive* archive = host_.Opened();
    if (!archive) {
        shownGeneration_ = generation_;
        checkedArchive_.clear();
        model->Show({});
        checked->setText("Aucune archive ouverte.");
        count->setText("Aucune archive ouverte.");
        progress->hide();
        cancel->hide();
        rebuild->hide();
        return;
    }
    std::optional<Game> chosen;
    if (game->currentIndex() > 0)
        chosen = Games[game->currentIndex() - 1];
    checkedArchive_ = archive->ImgFile();
    checked->setText("Vérification de " + Q(PrintableUtf8(checkedArchive_)) + "...");
    progress->show();
    cancel->show();
    watcher_->setFuture(QtConcurrent::run(RunCheck, generation_, checkedArchive_, chooseGame, chosen));
}

void VerifyWindow::ShowOutcome(CheckOutcome outcome)
{
    if (outcome.generation != generation_)
        return;
    shownGeneration_ = generation_;
    progress->hide();
    cancel->hide();
    game->setCurrentIndex(0);
    for (int i = 0; i < 3; ++i)
        if (outcome.game == Games[i])
            game->setCurrentIndex(i + 1);
    checked->setText("Archive : " + Q(PrintableUtf8(outcome.archive)) + " — " +
                     (outcome.game ? "vue du jeu : " + Q(GameName(*outcome.game)) : QString("sans la vue du jeu")));
    std::vector<Finding> found = std::move(outcome.findings);
    if (!outcome.error.empty())
        found.push_back({"error", outcome.error});
    bool mendable =
        std::any_of(found.begin(), found.end(), [](const Finding& finding) { return finding.rebuildMends; });
    model->Show(std::move(found));
    model->SetFilter(filter->text());
    findings->expandAll();
    rebuild->setVisible(mendable);
    ShowCount();
}

void VerifyWindow::ShowCount()
{
    std::size_t found = model->Findings().size();
    if (found == 0)
        count->setText("Aucun problème trouvé.");
    else if (filter->text().isEmpty())
        count->setText(QString("%1 problème(s) trouvé(s).").arg(found));
    else
        count->setText(QString("%1 problème(s) trouvé(s), %2 affiché(s).").arg(found).arg(model->Kept()));
}

void VerifyWindow::GoToFinding(const QModelIndex& index)
{
    const Finding* finding = model->FindingAt(index);
    if (!finding || finding->index < 0 || !host_.Opened() || host_.Opened()->ImgFile() != checkedArchive_ ||
        finding->index >= host_.Opened()->Count())
        return;
    host_.GoToEntry(finding->index);
    host_.Window().activateWindow();
}

void ShowVerifyWindow(ArchiveHost& host)
{
    auto* window = host.Window().findChild<VerifyWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new VerifyWindow(host);
    PresentToolWindow(window, host.Window());
    window->Start();
}

}  // namespace dunvik
