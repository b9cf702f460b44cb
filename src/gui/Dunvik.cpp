#include "game/mods.h"
#include "unitMain.h"
#include "unitSplash.h"
#include "window_helpers.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dunvik");
    dunvik::UseFrenchEverywhere(app);
    dunvik::HandModWorkToTheirStore();
    dunvik::TfmMain window;
    window.FormCreate(QApplication::arguments().mid(1));
    if (window.Options.ShowSplash)
        new dunvik::TfmSplash(&window);
    else
        window.show();
    int result = QApplication::exec();
    window.FormDestroy();
    return result;
}
