#include "window_helpers.h"

#include "build_config.h"
#include "platform/desktop_integration.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace dunvik {

std::function<void(const QUrl&)> OpenInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };

QString ProgramFolder()
{
    return QFileInfo(QString::fromStdString(RunningProgramPath())).absolutePath() + "/";
}

QString ProgramDataFile(const QString& name)
{
    QString beside = ProgramFolder() + name;
    QString installed = ProgramFolder() + "../share/dunvik/" + name;
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : QFileInfo(installed).absoluteFilePath();
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {DUNVIK_ICON_SIZES})
        icon.addFile(ProgramDataFile(QString("icons/%1/dunvik.png").arg(size)));
    return icon;
}

void CentreOnScreen(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QSize area = screen->geometry().size();
    QSize outer = window->frameGeometry().size();
    window->move(area.width() / 2 - outer.width() / 2, area.height() / 2 - outer.height() / 2);
}

}  // namespace dunvik
