#pragma once
#include "game/game_folder.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace dunvik {

class ArchiveHost;

// The window of a game folder: the archives the game loads, in its order (a double click opens one
// in the main window), the names several of them hold with the copy the game uses, and the buttons
// that register the main window's open archive with the game or remove it, each after a question.
class GameWindow : public QWidget {
    Q_OBJECT
public:
    explicit GameWindow(ArchiveHost& host);

    // Shows the folder, read just before.
    void Show(GameFolder folder);
    // Reads the folder again and shows it as it is now.
    void Reload();

    QLabel* caption = nullptr;
    QTreeWidget* archives = nullptr;
    QLabel* limits = nullptr;
    QListWidget* conflicts = nullptr;
    QPushButton* registerButton = nullptr;
    QPushButton* unregisterButton = nullptr;
    QPushButton* reloadButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The buttons that act on the open archive are usable only while one is open.
    void UpdateButtons();
    void OpenArchiveOfRow(int row);
    // Asks, then registers or removes the main window's open archive.
    void ChangeRegistration(bool add);

    ArchiveHost& host_;
    GameFolder folder_;
    std::vector<SurveyedArchive> surveyed_;
};

// Shows the folder, read just before, in the main window's game window, made at its first use.
void ShowGameWindow(ArchiveHost& host, GameFolder folder);

}  // namespace dunvik
