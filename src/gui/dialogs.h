#pragma once
#include "editor/front_end.h"

#include <QDialog>
#include <QFileInfo>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace dunvik {

enum class MessageKind { Error, Warning, Information, Question };

// A modal message box with one "OK" button, centred on the screen; the caption follows the kind
// unless one is given.
void ShowMessage(QWidget* owner, MessageKind kind, const QString& text, const QString& caption = {});
// A modal box with "Oui" (Enter) and "Non" (Escape); closed from its title bar it answers Cancel.
Answer AskYesNo(QWidget* owner, const QString& caption, const QString& text, MessageKind kind);
// The file-open dialog; the chosen paths, none when cancelled.
std::vector<std::string> ChooseFiles(QWidget* owner, const OpenFileRequest& request);
// A one-line prompt of at most 255 characters, its text selected.
std::optional<std::string> AskText(QWidget* owner, const QString& caption, const QString& prompt,
                                   const QString& initial);
// The folder picker: a tree of folders under its prompt, the chosen folder's path in a field the
// user may type in, and a button that makes a new folder in it; only an existing folder confirms.
std::optional<std::string> PickFolder(QWidget* owner, const QString& initialFolder, const QString& prompt,
                                      const QString& caption);

// The modeless find dialog: the text field, a find button and a close button.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(const QString& text, QWidget* owner);
    QString Text() const;

signals:
    void shown();
    void closed();
    void findRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
};

}  // namespace dunvik
