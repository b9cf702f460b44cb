#pragma once
#include "archive/check.h"
#include "content/renderware.h"

#include <QAbstractItemModel>
#include <QFutureWatcher>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace dunvik {

class ArchiveHost;

// What one check of an archive found, made away from the window's thread.
struct CheckOutcome {
    int generation = 0;
    std::string archive;       // the data file checked
    std::optional<Game> game;  // the game whose view was checked; none: without it
    std::vector<Finding> findings;
    std::string error;  // the archive could not be read: nothing else holds
};

// The findings of a check in groups of one kind each, in the order the kinds first come, every
// group open; a filter keeps the findings whose text or entry holds it (case ignored). Two columns:
// the finding, and the entry it concerns by name and index (or the file and line).
class FindingsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void Show(std::vector<Finding> findings);
    void SetFilter(const QString& filter);
    const std::vector<Finding>& Findings() const { return findings_; }
    // The finding of a row under a group; nullptr for a group's own row.
    const Finding* FindingAt(const QModelIndex& index) const;
    // How many findings the filter keeps.
    int Kept() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A kind's group as the window names it.
    static QString GroupName(const std::string& kind);

private:
    struct Group {
        std::string kind;
        std::vector<int> members;  // into findings_, in their order
        std::vector<int> kept;     // those the filter keeps
    };
    void ApplyFilter();

    std::vector<Finding> findings_;
    std::vector<Group> groups_;
    std::vector<int> shownGroups_;  // the groups with a finding kept
    QString filter_;
};

// The "Vérifier l'archive" window: the findings of the main window's open archive, checked with the
// game's view and the game folder around it (as `check --game`) or without the view. It names what
// it checked, checks again away from the window's thread whenever the open archive changes (open,
// reload, any command), shows its progress and can stop waiting for it; a double click on a finding
// leads to its entry in the main window, and a finding a rebuild mends offers the rebuild.
class VerifyWindow : public QWidget {
    Q_OBJECT
public:
    explicit VerifyWindow(ArchiveHost& host);
    ~VerifyWindow() override;

    // Checks the open archive for the game it is for.
    void Start();
    // Checks the open archive again with the chosen view.
    void Refresh();
    // The check asked for last is shown (or was cancelled).
    bool Settled() const;
    // Stops waiting for the check under way; the findings shown stay those of the last one.
    void Cancel();
    const std::vector<Finding>& Found() const { return model->Findings(); }

    QLabel* checked = nullptr;  // what was checked: the archive and the game
    QComboBox* game = nullptr;  // "Sans la vue du jeu", then GTA III, Vice City, San Andreas
    QPushButton* again = nullptr;
    QLineEdit* filter = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancel = nullptr;
    QTreeView* findings = nullptr;
    FindingsModel* model = nullptr;
    QLabel* count = nullptr;
    QPushButton* rebuild = nullptr;

private:
    // Checks the open archive; the game chosen automatically, or the combo box's.
    void Check(bool chooseGame);
    void ShowOutcome(CheckOutcome outcome);
    void ShowCount();
    void GoToFinding(const QModelIndex& index);

    ArchiveHost& host_;
    QFutureWatcher<CheckOutcome>* watcher_ = nullptr;
    int generation_ = 0;
    int shownGeneration_ = 0;
    std::string checkedArchive_;  // the archive the combo box's choice was made for
};

// Shows the main window's verify window, made at its first use, checking the open archive.
void ShowVerifyWindow(ArchiveHost& host);

}  // namespace dunvik
