#include "unitSplash.h"

#include "window_helpers.h"

#include <QLabel>
#include <QTimer>

namespace dunvik {

TfmSplash::TfmSplash(QWidget* mainWindow, int intervalMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), mainWindow_(mainWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("*Splash*");
    setWindowIcon(ApplicationIcon());
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    imgSplash = new QLabel(this);
    QPixmap picture(ProgramDataFile("icons/splash.png"));
    imgSplash->setPixmap(picture);
    imgSplash->setGeometry(1, 1, picture.width(), picture.height());
    setFixedSize(picture.width() + 2, picture.height() + 2);
    CentreOnScreen(this);
    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    tmrClose->setInterval(intervalMs);
    connect(tmrClose, &QTimer::timeout, this, &TfmSplash::tmrCloseTimer);
    tmrClose->start();
    show();
}

void TfmSplash::tmrCloseTimer()
{
    hide();
    mainWindow_->show();
    close();  // disposed of once this handler has returned
}

}  // namespace dunvik
