#pragma once
#include "archive/archive.h"
#include "editor/front_end.h"
#include "settings/settings.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace dunvik {

// What a child window (preview, check, game folder) knows of the main window: the open archive, its
// current entry, word when either changes, and the few services the child windows use. Nothing of
// the main window's fields is reached through it.
class ArchiveHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The main window, the parent of the child windows.
    virtual QWidget& Window() = 0;
    // The open archive; nullptr when none is open.
    virtual const Archive* Opened() const = 0;
    // The index of the current row's entry; -1 when no row is current.
    virtual std::int32_t CurrentEntry() const = 0;
    // Makes the row of entry `index` the current and only selected one, in view.
    virtual void GoToEntry(std::int32_t index) = 0;
    // Opens the archive at `path` in the main window, as "Ouvrir" does.
    virtual void OpenArchive(const std::string& path) = 0;
    // Runs a handler as the main window runs its commands: an error that escapes it is shown once.
    virtual void Guarded(const std::function<void()>& handler) = 0;
    virtual Answer Confirm(const std::string& text) = 0;
    virtual void Status(const std::string& text) = 0;
    // A folder the user chooses, under the title; nothing when cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& title) = 0;
    // Lets the windows draw themselves during a long change.
    virtual void ProcessMessages() = 0;
    // "Reconstruire l'Archive", as the main window's menu runs it.
    virtual void Rebuild() = 0;
    // Runs `change` on the open archive as the main window runs its commands (busy, the error shown
    // once), then reads the archive again, keeping the rows the user chose, and says `status`.
    virtual void ChangeArchive(const std::function<void(Archive&)>& change, const std::string& status) = 0;
    // The main window's file, folder and text questions.
    virtual FrontEnd& Dialogs() = 0;
    // Where the child windows stood, kept with the settings.
    virtual std::map<std::string, WindowPlace, std::less<>>& WindowPlaces() = 0;

signals:
    // The current entry changed, or the list was rebuilt (another archive, another order, a reload).
    void CurrentEntryChanged();
    // The open archive is another, none, or was read or changed again.
    void ArchiveChanged();
};

}  // namespace dunvik
