// Runs one command in the main window, offscreen, as the user would from its menu, and prints the
// seconds it took from the open to the command's end (the program's start is not counted):
//   window_bench rebuild|extract|delete ARCHIVE.img [FOLDER]
// bench/run.py runs it side by side with the companion doing the same work.
#include "gui/unitMain.h"
#include "gui/window_helpers.h"

#include <QApplication>
#include <QMenu>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The window with its questions answered: "Oui", the folder given, and any error stops the run.
class AnsweredWindow : public dunvik::TfmMain {
public:
    std::string folder;

    dunvik::Answer Confirm(const std::string&) override { return dunvik::Answer::Yes; }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return folder; }
    void ShowError(const std::string& text) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::exit(1);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window_bench rebuild|extract|delete ARCHIVE.img [FOLDER]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dunvik::UseFrenchEverywhere(app);
    AnsweredWindow window;
    window.folder = argc == 4 ? argv[3] : "";
    window.show();
    std::string command = argv[1];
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
