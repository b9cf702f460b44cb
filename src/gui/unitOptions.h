#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace dunvik {

// The options: the splash at start and the .img association. "Oki" answers OK; "Annuler" and the
// title bar's close answer Cancel; neither button is the default and Escape does nothing.
class TfmOptions : public QDialog {
    Q_OBJECT
public:
    TfmOptions(bool showSplash, bool assocImg, QWidget* owner);

    QGroupBox* gbGeneral = nullptr;
    QGroupBox* gbFileAssociation = nullptr;
    QCheckBox* cbShowSplash = nullptr;
    QCheckBox* cbFileAssocIMG = nullptr;
    QPushButton* bnOk = nullptr;
    QPushButton* bnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace dunvik
