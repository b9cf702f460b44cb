#pragma once
#include "platform/file.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

namespace dunvik {

// Watches the open archive's files and their folder, and tells whether the files are still the
// versions the window itself last loaded or wrote. A file replaced by renaming another over it is
// seen through its folder.
class ArchiveWatcher : public QObject {
    Q_OBJECT
public:
    explicit ArchiveWatcher(QObject* parent = nullptr);
    // Watches these files from now on, nothing when there are none; a new set is taken as the
    // window's own.
    void Watch(const std::vector<std::string>& files);
    // The files as they stand are the window's own doing.
    void TakeCurrentAsOwn();
    // Whether any file is another version than the window's own.
    bool ChangedByOther() const;
    // Whether every file is there (a file being replaced by another program may be missing a moment).
    bool AllPresent() const;
    // Looks again once things have settled, as if a change had been seen.
    void LookAgain(int afterMs = SettleMs);

    static constexpr int SettleMs = 100;

signals:
    // The files or their folder changed; sent once a burst of changes has settled.
    void changed();

private:
    void WatchPaths();
    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::vector<std::string> files_;
    std::vector<FileIdentity> own_;
};

}  // namespace dunvik
