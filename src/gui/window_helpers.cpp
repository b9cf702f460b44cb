#include "window_helpers.h"

#include "build_config.h"
#include "platform/desktop_integration.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

namespace dunvik {

std::function<void(const QUrl&)> OpenInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };

QString ProgramFolder() { return QFileInfo(QString::fromStdString(RunningProgramPath())).absolutePath() + "/"; }

QString ProgramDataFile(const QString& name)
{
    QString beside = ProgramFolder() + name;
    QString installed = ProgramFolder() + "../share/dunvik/" + name;
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside
                                                                      : QFileInfo(installed).absoluteFilePath();
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {DUNVIK_ICON_SIZES})
        icon.addFile(ProgramDataFile(QString("icons/%1/dunvik.png").arg(size)));
    return icon;
}

namespace {

void MoveToCentre(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QSize area = screen->geometry().size();
    QSize outer = window->frameGeometry().size();
    window->move(area.width() / 2 - outer.width() / 2, area.height() / 2 - outer.height() / 2);
}

// The window manager adds the frame once a window is on screen; until then a window's outer size
// is its inner size. This centres the window again once, when its frame is first known.
class CentreWhenFramed : public QObject {
public:
    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        if (window->isVisible())  // being shown: its show event has passed
            QTimer::singleShot(0, this, &CentreWhenFramed::CentreIfFramed);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show: QTimer::singleShot(0, this, &CentreWhenFramed::CentreIfFramed); break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: CentreIfFramed(); break;
        default: break;
        }
        return false;
    }

private:
    void CentreIfFramed()
    {
        if (!window_->isVisible() || window_->frameGeometry().size() == window_->geometry().size())
            return;
        window_->removeEventFilter(this);
        MoveToCentre(window_);
        deleteLater();
    }
    QWidget* window_;
};

}  // namespace

void CentreOnScreen(QWidget* window)
{
    MoveToCentre(window);
    if (!window->isVisible() || window->frameGeometry().size() == window->geometry().size())
        new CentreWhenFramed(window);
}

void UseFrenchEverywhere(QApplication& app)
{
    // Qt's own dialogs take their texts from its translations and their sizes and dates from the
    // default locale: both French, whatever the user's locale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::French), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    // Qt's file dialog saves its history and view state with QSettings in QtProject.conf, and
    // nothing in Qt's interface turns that off. The program keeps no file besides its registry
    // files, so Qt's user settings are sent where no folder can be made: they read as empty and
    // every write fails, leaving nothing on disk.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, "/dev/null/Dunvik");
}

}  // namespace dunvik
