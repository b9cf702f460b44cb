#include "unitOptions.h"

#include "window_helpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>

namespace dunvik {

TfmOptions::TfmOptions(bool showSplash, bool assocImg, QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setWindowTitle("Options");
    if (owner)
        setFont(owner->font());
    setWindowIcon(ApplicationIcon());
    setFixedSize(170, 137);
    gbFileAssociation = new QGroupBox(" Association des Fichiers ", this);
    gbFileAssociation->setGeometry(8, 56, 154, 41);
    cbFileAssocIMG = new QCheckBox("Archives IMG GTA", gbFileAssociation);
    cbFileAssocIMG->setGeometry(8, 16, 137, 17);
    bnOk = new QPushButton("Oki", this);
    bnOk->setGeometry(8, 104, 75, 25);
    bnCancel = new QPushButton("Annuler", this);
    bnCancel->setGeometry(88, 104, 75, 25);
    gbGeneral = new QGroupBox(" Général ", this);
    gbGeneral->setGeometry(8, 8, 154, 41);
    cbShowSplash = new QCheckBox("Afficher le Splash", gbGeneral);
    cbShowSplash->setGeometry(8, 16, 137, 17);
    for (QPushButton* button : {bnOk, bnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(cbFileAssocIMG, bnOk);
    setTabOrder(bnOk, bnCancel);
    setTabOrder(bnCancel, cbShowSplash);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    cbShowSplash->setChecked(showSplash);
    cbFileAssocIMG->setChecked(assocImg);
    CentreOnScreen(this);
}

void TfmOptions::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;  // no cancel button: Escape does nothing
    // Neither button is the default, yet Enter presses the button that has the focus.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focused) {
        focused->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace dunvik
