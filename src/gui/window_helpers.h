#pragma once
#include <QIcon>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace dunvik {

// The running program's folder, ending with "/".
QString ProgramFolder();
// A file the program ships, found in its own folder or, once installed, in share/dunvik beside it.
QString ProgramDataFile(const QString& name);
// MAINICON, the application icon.
QIcon ApplicationIcon();
// Left and top from the halves of the primary screen's size and the window's outer size.
void CentreOnScreen(QWidget* window);
// Opens a web address or a file in the user's browser; failures are not reported. Tests replace it.
extern std::function<void(const QUrl&)> OpenInBrowser;

}  // namespace dunvik
