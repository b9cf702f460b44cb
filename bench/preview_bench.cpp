// How long the preview takes to show a 4 MiB dictionary of 64 textures with every thumbnail, from
// the row becoming current (target: 100 ms), offscreen; the median of 11 switches between the
// dictionary and another entry.
//   preview_bench FOLDER
#include "gui/entry_list_model.h"
#include "gui/preview_window.h"
#include "gui/unitMain.h"
#include "gui/window_helpers.h"
#include "support/archive_builder.h"
#include "support/content_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace dunvik;
using namespace dunvik::test;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_bench FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseFrenchEverywhere(app);
    std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    ArchiveBuilder builder;
    builder.AddBytes("big.txd", LargeDictionaryBytes()).AddBytes("notes.txt", "hello");
    std::string img = builder.Write(folder, "bench");

    TfmMain window;
    window.show();
    window.editor.DoOpenArchive(img);
    window.lbDisplay->setCurrentIndex(window.lbDisplay->model()->index(1, 0));
    ShowPreviewWindow(window.Host());
    auto* preview = window.findChild<PreviewWindow*>();
    std::vector<double> runs;
    for (int i = 0; i < 11; ++i) {
        for (int row : {1, 0}) {
            QElapsedTimer timer;
            timer.start();
            window.lbDisplay->setCurrentIndex(window.lbDisplay->model()->index(row, 0));
            while (!preview->Settled())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (row == 0)
                runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(runs.begin(), runs.end());
    std::printf("preview, 64 thumbnails of a 4 MiB dictionary: median %.1f ms, max %.1f ms (target 100)\n", runs[5],
                runs.back());
    std::filesystem::remove_all(folder);
    return 0;
}
