#pragma once
#include <QDialog>

class QLabel;

namespace dunvik {

extern const char* const PublisherUrl;
extern const char* const TranslatorUrl;

// The about box: the icon, the credits and two links; a fresh box for every use.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    // `font` is the main window's; the box belongs to the application, not to that window.
    explicit TfmAbout(const QFont& font, QWidget* owner = nullptr);

    QLabel* imgIcon = nullptr;
    QLabel* lblAbout = nullptr;
    QLabel* lblURL = nullptr;
    QLabel* lblURL2 = nullptr;

    void lblURLClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace dunvik
