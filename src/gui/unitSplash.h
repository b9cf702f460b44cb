#pragma once
#include <QWidget>

class QLabel;
class QTimer;

namespace dunvik {

// The start-up picture: borderless, framed in one black pixel, centred; after its interval it
// hides, shows the main window and is disposed of.
class TfmSplash : public QWidget {
    Q_OBJECT
public:
    TfmSplash(QWidget* mainWindow, int intervalMs = 2000);

    QLabel* imgSplash = nullptr;
    QTimer* tmrClose = nullptr;

private:
    void tmrCloseTimer();
    QWidget* mainWindow_;
};

}  // namespace dunvik
