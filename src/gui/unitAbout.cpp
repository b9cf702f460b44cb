#include "unitAbout.h"

#include "build_config.h"
#include "window_helpers.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace dunvik {

const char* const PublisherUrl = "https://dunvik.example.org/";
const char* const TranslatorUrl = "https://traduction.dunvik.example.org/";

namespace {

QLabel* LinkLabel(const QString& text, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: blue; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

TfmAbout::TfmAbout(const QFont& font, QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setFont(font);
    setFixedSize(208, 130);
    setWindowIcon(ApplicationIcon());
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(8, 8, 32, 32);
    imgIcon->setPixmap(ApplicationIcon().pixmap(32, 32));
    CentreOnScreen(this);
    setWindowTitle("Dunvik v" DUNVIK_VERSION " - A propos");
    lblAbout = new QLabel(this);
    lblAbout->setGeometry(48, 8, 145, 97);
    lblAbout->setAlignment(Qt::AlignCenter);
    lblAbout->setText("Éditeur d'archives IMG\n"
                      "de GTA III, Vice City\n"
                      "et San Andreas\n"
                      "Dunvik v" DUNVIK_VERSION ", C++ et Qt\n"
                      "\n"
                      "Merci aux moddeurs\n"
                      "qui l'ont mis à l'épreuve");
    lblURL = LinkLabel("dunvik.example.org", QRect(8, 112, 113, 13), this);
    lblURL2 = LinkLabel("traduction", QRect(120, 112, 89, 13), this);
    lblURL->installEventFilter(this);
}

void TfmAbout::lblURLClick()
{
    OpenInBrowser(QUrl(PublisherUrl));
    OpenInBrowser(QUrl(TranslatorUrl));
}

bool TfmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblURL && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblURLClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dunvik
