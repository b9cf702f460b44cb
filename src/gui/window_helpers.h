#pragma once
#include "settings/settings.h"

#include <QIcon>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

class QApplication;
class QDialog;
class QWidget;

namespace dunvik {

// The running program's folder, ending with "/".
QString ProgramFolder();
// A file the program ships, found in its own folder or, once installed, in share/dunvik beside it.
QString ProgramDataFile(const QString& name);
// MAINICON, the application icon.
QIcon ApplicationIcon();
// Left and top from the halves of the primary screen's size and the window's outer size, frame
// included; centred again when its frame is first known, and when the window manager moves it in
// the moment after it is shown.
void CentreOnScreen(QWidget* window);
// Runs `dialog` modally and returns its result. Without a window manager nobody hands the keyboard
// back to the window that a dialog closes over: `owner`, still shown, takes it back itself.
int ExecModal(QDialog& dialog, QWidget* owner);
// Where a window of outer size `outer` opens beside the main window's frame `main`, on `screen` (its
// available area): on the side with room for it, the right first, its top at the main window's;
// where neither side has room, against the screen's edge on the roomier side, below `menusBottom`
// (the bottom of the main window's menu bar), so that it never covers the menus, and no taller than
// the room left there.
QRect PlaceBeside(const QRect& main, int menusBottom, const QSize& outer, const QRect& screen);
// Makes `window` one of the windows beside the main one (Aperçu, Vérifier l'archive, Dossier du
// jeu): Escape closes it, and its place and size are kept in `places` under `name` while it is
// shown; SaveSettings writes them.
void KeepAsToolWindow(QWidget* window, std::map<std::string, WindowPlace, std::less<>>& places, std::string name);
// Shows such a window restored (never left minimised), raised and with the keyboard; the first
// time at its remembered place when that is still on a screen, otherwise beside `main`.
void PresentToolWindow(QWidget* window, QWidget& main);
// French for every text and number Qt shows, whatever the locale; no settings file of Qt's.
void UseFrenchEverywhere(QApplication& app);
// Lets the screen follow a long command at most about every 16 ms (one frame at 60 Hz): drawing
// and handling events once per entry would cost more than the work itself.
class ScreenPacer {
public:
    // Whether the screen is due for a refresh; a true answer starts the next interval.
    bool Due();

    static constexpr long long IntervalMs = 16;

private:
    long long last_ = -IntervalMs;
};

// Opens a web address or a file in the user's browser; failures are not reported. Tests replace it.
extern std::function<void(const QUrl&)> OpenInBrowser;

}  // namespace dunvik
