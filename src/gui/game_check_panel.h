#pragma once
#include <QFutureWatcher>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace dunvik {

class ArchiveHost;

// The part of the game folder window that checks the whole game and compares it with its saved
// state: "Vérifier le jeu" lists the check's findings, "Comparer à l'état enregistré" what changed
// since the latest snapshot, "Enregistrer l'état actuel" takes one. The work runs away from the
// window's thread, with its progress shown and a button that cancels it (a cancelled check's result
// is dropped; a snapshot stops before anything is written). A double click on a line opens the
// archive at its entry in the main window, or shows the text file at its line.
class GameCheckPanel : public QWidget {
    Q_OBJECT
public:
    GameCheckPanel(ArchiveHost& host, QWidget* parent);
    ~GameCheckPanel() override;

    // The game folder the buttons work on.
    void SetFolder(const std::string& root);
    // Work is running.
    bool Busy() const;

    QPushButton* checkButton = nullptr;
    QPushButton* compareButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* heading = nullptr;
    QListWidget* results = nullptr;
    // The text file a double click shows, at its line.
    QPlainTextEdit* fileView = nullptr;

    // Where a line of the results leads.
    struct Target {
        std::string archive;  // the archive to open, on disk, or empty
        std::int32_t index = -1;
        std::string file;  // the text file to show, on disk, or empty
        std::string shownFile;
        int line = 0;
    };
    // What one piece of work gives back to the window.
    struct Outcome {
        std::string heading;
        std::vector<std::string> lines;
        std::vector<Target> targets;
        std::string error;
        bool cancelled = false;
    };
    // Shared with the worker: where it is, and whether the user cancelled.
    struct Work {
        std::atomic<int> done{0};
        std::atomic<int> total{0};
        std::atomic<bool> cancel{false};
    };

private:
    void Start(const QString& what, Outcome (*run)(const std::string& root, Work& work));
    void Finished();
    void ShowProgress();
    void Open(int row);
    void UpdateButtons();

    ArchiveHost& host_;
    std::string root_;
    std::shared_ptr<Work> work_;
    QFutureWatcher<Outcome> watcher_;
    QTimer* timer_ = nullptr;
    std::vector<Target> targets_;
};

}  // namespace dunvik
