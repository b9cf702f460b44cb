#include "window_helpers.h"

#include "build_config.h"
#include "platform/desktop_integration.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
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

QRect PlaceBeside(const QRect& main, int menusBottom, const QSize& outer, const QRect& screen)
{
    constexpr int Gap = 8;
    int rightRoom = screen.right() - main.right() - Gap;
    int leftRoom = main.left() - screen.left() - Gap;
    int top = std::clamp(main.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - outer.height()));
    if (rightRoom >= outer.width())
        return QRect(QPoint(main.right() + 1 + Gap, top), outer);
    if (leftRoom >= outer.width())
        return QRect(QPoint(main.left() - Gap - outer.width(), top), outer);
    int left = rightRoom >= leftRoom ? std::max(screen.left(), screen.right() + 1 - outer.width()) : screen.left();
    QRect place(QPoint(left, std::max(top, menusBottom + Gap)), outer);
    // Taller than the room below the menus: it takes that room rather than run off the screen.
    if (place.bottom() > screen.bottom())
        place.setBottom(std::max(place.top(), screen.bottom()));
    return place;
}

namespace {

// Keeps a window's place in the settings as it moves, closes it on Escape, and knows whether it
// has been placed yet.
class ToolWindowKeeper : public QObject {
public:
    ToolWindowKeeper(QWidget* window, std::map<std::string, WindowPlace, std::less<>>& places, std::string name)
        : QObject(window), window_(window), places_(places), name_(std::move(name))
    {
        window->installEventFilter(this);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, window, &QWidget::close);
    }

    void Present(QWidget& main)
    {
        if (!placed_) {
            placed_ = true;
            PlaceFirst(main);
        }
        // show() alone leaves a minimised window minimised, and raise() does not give it the keyboard.
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (window_->isVisible() && !window_->isMinimized())
                Remember();
            break;
        case QEvent::Hide:
            // Without a window manager nobody gives the keyboard back to the main window: it takes
            // it once the window's going is through, which would otherwise take it away again.
            if (QWidget* owner = window_->parentWidget();
                owner && (!QApplication::activeWindow() || QApplication::activeWindow() == window_))
                QTimer::singleShot(0, owner->window(), [main = owner->window()] {
                    if (main->isVisible() && !QApplication::activeWindow())
                        main->activateWindow();
                });
            break;
        default: break;
        }
        return false;
    }

private:
    void Remember() { places_[name_] = {window_->x(), window_->y(), window_->width(), window_->height()}; }

    void PlaceFirst(QWidget& main)
    {
        auto remembered = places_.find(name_);
        if (remembered != places_.end()) {
            const WindowPlace& place = remembered->second;
            QRect rect(place.left, place.top, place.width, place.height);
            for (QScreen* screen : QGuiApplication::screens())
                if (screen->availableGeometry().intersected(rect).width() >= 50 &&
                    screen->availableGeometry().contains(QPoint(rect.center().x(), rect.top() + 1))) {
                    window_->resize(rect.size());
                    window_->move(rect.topLeft());
                    return;
                }
        }
        QWidget* owner = main.window();
        QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QMenuBar* bar = owner->findChild<QMenuBar*>();
        int menusBottom = bar ? bar->mapToGlobal(QPoint(0, bar->height())).y() : owner->geometry().top();
        // The layout grows a window to what its contents need only once it is active, so it is made
        // active first: placed by the size it asked for, a window would run off the screen. Its frame
        // is not known before it is first shown: the main window's, drawn by the same window manager,
        // stands for it.
        if (QLayout* layout = window_->layout())
            layout->activate();
        QSize frame = owner->frameGeometry().size() - owner->size();
        QRect place =
            PlaceBeside(owner->frameGeometry(), menusBottom, window_->size() + frame, screen->availableGeometry());
        window_->resize((place.size() - frame).expandedTo(window_->minimumSize()));
        window_->move(place.topLeft());
    }

    QWidget* window_;
    std::map<std::string, WindowPlace, std::less<>>& places_;
    std::string name_;
    bool placed_ = false;
};

}  // namespace

void KeepAsToolWindow(QWidget* window, std::map<std::string, WindowPlace, std::less<>>& places, std::string name)
{
    new ToolWindowKeeper(window, places, std::move(name));
}

void PresentToolWindow(QWidget* window, QWidget& main)
{
    for (QObject* child : window->children())
        if (auto* keeper = dynamic_cast<ToolWindowKeeper*>(child)) {
            keeper->Present(main);
            return;
        }
    window->showNormal();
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
