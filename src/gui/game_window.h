#pragma once
#include "game/game_folder.h"
#include "game/mods.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace dunvik {

class ArchiveHost;
class GameCheckPanel;

// The window of a game folder: the archives the game loads, in its order, then those of the folder
// it does not load, "non chargée", each with a button that registers it (a double click opens one
// in the main window); the names several of them hold with the copy the game uses; and the buttons
// that register the chosen archive with the game or remove it, each after a question, saying which
// and usable only when the game's data file can take the change; the mods installed, with the
// buttons that install one from a folder and uninstall the chosen one, each after a question that
// says what it changes.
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
    QListWidget* mods = nullptr;  // the installed mods, in order
    QPushButton* installButton = nullptr;
    QPushButton* uninstallButton = nullptr;
    GameCheckPanel* gameCheck = nullptr;  // checks the whole game, compares it with its saved state

    // The columns of `archives`.
    enum Column { ArchiveColumn, OriginColumn, FormColumn, EntriesColumn, StateColumn, ActionColumn };

protected:
    void changeEvent(QEvent* event) override;

private:
    // An archive of the list: one the game loads or one of the folder it does not.
    struct Row {
        std::string path;
        std::string shown;
        bool loaded = false;
        bool removable = false;  // named by the game's own data file
        ArchiveState state = ArchiveState::Present;
    };
    std::optional<Row> RowAt(int row) const;
    // The buttons name the chosen archive and are usable only when their change can be made.
    void UpdateButtons();
    void OpenArchiveOfRow(int row);
    // Asks, then registers or removes the archive of `row`.
    void ChangeRegistration(int row, bool add);
    // Asks for a mod's folder, says what it will change and asks, then installs it.
    void InstallMod();
    // Says what uninstalling the chosen mod puts back and leaves, asks, then uninstalls it.
    void UninstallMod();
    // Chooses the row of the archive at `path`, or of the main window's open archive.
    void ChooseRow(const std::string& shown);

    ArchiveHost& host_;
    GameFolder folder_;
    std::vector<SurveyedArchive> surveyed_;
    std::vector<UnloadedArchive> unloaded_;
    std::vector<InstalledMod> installed_;
    std::string lastOpen_;  // the main window's open archive when its row was last chosen
};

// What a double click on an archive the game names but that cannot be opened says: missing, or
// without the directory its game expects, in the words of the form the game reads.
std::string UnopenableArchiveText(Game game, const std::string& shown, ArchiveState state);

// Shows the folder, read just before, in the main window's game window, made at its first use.
void ShowGameWindow(ArchiveHost& host, GameFolder folder);

}  // namespace dunvik
