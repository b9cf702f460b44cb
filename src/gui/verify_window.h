#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace dunvik {

class ArchiveHost;

// The "Vérifier l'archive" window: the findings of the archive's check, with the game's view of
// the chosen game or without it. Not modal; "Vérifier" checks the open archive again.
class VerifyWindow : public QWidget {
    Q_OBJECT
public:
    explicit VerifyWindow(ArchiveHost& host);

    // Chooses the game the archive shows, then checks it.
    void Start();
    // Checks the open archive with the chosen view.
    void Refresh();

    QComboBox* game = nullptr;  // "Sans la vue du jeu", then GTA III, Vice City, San Andreas
    QListWidget* findings = nullptr;
    QLabel* count = nullptr;
    QPushButton* again = nullptr;

private:
    ArchiveHost& host_;
};

// Shows the main window's verify window, made at its first use, checking the open archive.
void ShowVerifyWindow(ArchiveHost& host);

}  // namespace dunvik
