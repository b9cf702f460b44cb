#include "unitMain.h"
#include "unitSplash.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dunvik");
    QTranslator translator;
    if (translator.load(QLocale(QLocale::French), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);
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
