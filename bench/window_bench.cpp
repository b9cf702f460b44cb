// Runs one command in the main window, offscreen, as the user would from its menu, and prints the
// seconds it took from the open to the command's end (the program's start is not counted):
//   window_bench rebuild|extract|delete ARCHIVE.img [FOLDER]
// or, for the verify window's check with the view of Vice City, the seconds from the request to the
// findings shown, then the longest wait of the window's events meanwhile, in milliseconds:
//   window_bench verify ARCHIVE.img
// or, for a drag of every entry, the seconds from the drag's start to its question:
//   window_bench drag ARCHIVE.img
// bench/run.py runs it side by side with the companion doing the same work.
#include "gui/entry_list_model.h"
#include "gui/unitMain.h"
#include "gui/verify_window.h"
#include "gui/window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The window with its questions answered: "Oui", the folder given, and any error stops the run.
class AnsweredWindow : public dunvik::TfmMain {
public:
    std::string folder;
    dunvik::Answer answer = dunvik::Answer::Yes;
    std::chrono::steady_clock::time_point asked;

    dunvik::Answer Confirm(const std::string&) override
    {
        asked = std::chrono::steady_clock::now();
        return answer;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return folder; }
    void ShowError(const std::string& text) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::exit(1);
    }
};

// The verify window's check of the open archive for Vice City, its events watched by a timer that
// notes the longest time between two of its turns.
int Verify(AnsweredWindow& window, const char* img)
{
    window.editor.DoOpenArchive(img);
    emit window.miTools->aboutToShow();
    window.miVerify->trigger();
    auto* verify = window.findChild<dunvik::VerifyWindow*>();
    while (!verify->Settled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    verify->game->setCurrentIndex(2);
    qint64 longest = 0;
    QElapsedTimer sinceLast;
    QTimer pulse;
    pulse.setInterval(1);
    QObject::connect(&pulse, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
    auto start = std::chrono::steady_clock::now();
    verify->Refresh();
    sinceLast.start();
    pulse.start();
    while (!verify->Settled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // The findings drawn once: the first frame after they came counts too.
    verify->repaint();
    longest = std::max(longest, sinceLast.restart());
    std::printf("%.6f %lld\n", seconds.count(), static_cast<long long>(longest));
    return verify->Found().empty() ? 1 : 0;
}

// A drag of every entry, answered Non at its question: nothing is written.
int Drag(AnsweredWindow& window, const char* img)
{
    window.editor.DoOpenArchive(img);
    window.editor.miSelectAllClick();
    window.answer = dunvik::Answer::No;
    auto start = std::chrono::steady_clock::now();
    delete window.lbDisplay->dragData();
    std::chrono::duration<double> seconds = window.asked - start;
    std::printf("%.6f\n", seconds.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window_bench rebuild|extract|delete|verify|drag ARCHIVE.img [FOLDER]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dunvik::UseFrenchEverywhere(app);
    AnsweredWindow window;
    window.folder = argc == 4 ? argv[3] : "";
    window.show();
    std::string command = argv[1];
    if (command == "verify")
        return Verify(window, argv[2]);
    if (command == "drag")
        return Drag(window, argv[2]);
    QAction* item = command == "rebuild"   ? window.miRebuild
                    : command == "extract" ? window.miExtract
                    : command == "delete"  ? window.miDelete
                                           : nullptr;
    if (!item) {
        std::fprintf(stderr, "unknown command: %s\n", argv[1]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    window.editor.DoOpenArchive(argv[2]);
    if (command != "rebuild")
        window.editor.miSelectAllClick();
    emit window.miCommands->aboutToShow();  // the menu's rules, as when the user opens it
    item->trigger();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", seconds.count());
    return 0;
}
