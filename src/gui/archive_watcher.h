#pragma once
#include "platform/file.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <string>

namespace dunvik {

// Watches the open archive's two files and their folder, and tells whether the files are still
// the versions the window itself last loaded or wrote. A file replaced by renaming another over it
// is seen through its folder.
class ArchiveWatcher : public QObject {
    Q_OBJECT
public:
    explicit ArchiveWatcher(QObject* parent = nullptr);
    // Watches these files from now on, nothing when both are empty; a new pair is taken as the
    // window's own.
    void Watch(const std::string& img, const std::string& dir);
    // The files as they stand are the window's own doing.
    void TakeCurrentAsOwn();
    // Whether either file is another version than the window's own.
    bool ChangedByOther() const;
    // Whether both files are there (a file being replaced by another program may be missing a moment).
    bool BothPresent() const;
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
    std::string img_, dir_;
    FileIdentity ownImg_, ownDir_;
};

}  // namespace dunvik
