#include "window_helpers.h"

#include "build_config.h"
#include "platform/desktop_integration.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <chrono>
#include <optional>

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

// Where the window's outer rectangle, frame included, stands when centred on the primary screen.
std::optional<QPoint> CentredPosition(const QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    QSize area = screen->geometry().size();
    QSize outer = window->frameGeometry().size();
    return QPoint(area.width() / 2 - outer.width() / 2, area.height() / 2 - outer.height() / 2);
}

void MoveToCentre(QWidget* window)
{
    if (std::optional<QPoint> centre = CentredPosition(window))
        window->move(*centre);
}

bool CentredNow(const QWidget* window)
{
    std::optional<QPoint> centre = CentredPosition(window);
    return !centre || window->frameGeometry().topLeft() == *centre;
}

bool Framed(const QWidget* window) { return window->frameGeometry().size() != window->geometry().size(); }

// The window manager adds the frame once a window is on screen, and may place the window where it
// likes as it maps it: until then a window's outer size is its inner size, and the position given
// may be undone. So for a short while after it is shown, a window that moves or resizes off the
// centre is centred again; and once more when its frame is first known, however late.
class KeepCentredWhileMapped : public QObject {
public:
    static constexpr int SettleMs = 1000;

    explicit KeepCentredWhileMapped(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        if (window->isVisible())  // being shown: its show event has passed
            Shown();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show: Shown(); break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: Recentre(); break;
        default: break;
        }
        return false;
    }

private:
    void Shown()
    {
        settled_ = false;
        QTimer::singleShot(0, this, &KeepCentredWhileMapped::Recentre);
        QTimer::singleShot(SettleMs, this, [this] {
            settled_ = true;
            if (framed_)
                deleteLater();
        });
    }
    void Recentre()
    {
        if (!window_->isVisible())
            return;
        bool firstFramed = !framed_ && Framed(window_);
        framed_ = framed_ || firstFramed;
        if ((firstFramed || !settled_) && !CentredNow(window_))
            MoveToCentre(window_);
        if (settled_ && framed_)
            deleteLater();
    }
    QWidget* window_;
    bool settled_ = false;
    bool framed_ = false;
};

}  // namespace

void CentreOnScreen(QWidget* window)
{
    MoveToCentre(window);
    new KeepCentredWhileMapped(window);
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

int ExecModal(QDialog& dialog, QWidget* owner)
{
    int result = dialog.exec();
    if (owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    return result;
}

bool ScreenPacer::Due()
{
    auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (now - last_ < IntervalMs)
        return false;
    last_ = now;
    return true;
}

}  // namespace dunvik
