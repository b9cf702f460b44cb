#pragma once
#include <QIcon>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace dunvik {

// The running program's folder, ending with "/".
QString ProgramFolder();
// MAINICON, the application icon.
QIcon ApplicationIcon();
// Left and top from the halves of the primary screen's size and the window's outer size.
void CentreOnScreen(QWidget* window);
// Opens a web address or a file in the user's browser; failures are not reported. Tests replace it.
extern std::function<void(const QUrl&)> OpenInBrowser;

}  // namespace dunvik
