#include "unitMain.h"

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
    window.show();
    return QApplication::exec();
}
