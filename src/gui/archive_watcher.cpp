#include "archive_watcher.h"

#include <QFileInfo>

namespace dunvik {

ArchiveWatcher::ArchiveWatcher(QObject* parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        WatchPaths();  // a file replaced by a rename has dropped out of the watch
        emit changed();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { LookAgain(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { LookAgain(); });
}

void ArchiveWatcher::Watch(const std::string& img, const std::string& dir)
{
    if (img == img_ && dir == dir_)
        return;
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    img_ = img;
    dir_ = dir;
    settle_.stop();
    WatchPaths();
    TakeCurrentAsOwn();
}

void ArchiveWatcher::WatchPaths()
{
    QStringList wanted;
    for (const std::string& path : {img_, dir_})
        if (!path.empty()) {
            QString file = QString::fromStdString(path);
            wanted << file << QFileInfo(file).absolutePath();
        }
    wanted.removeDuplicates();
    QStringList watched = watcher_.files() + watcher_.directories();
    for (const QString& path : wanted)
        if (!watched.contains(path) && QFileInfo::exists(path))
            watcher_.addPath(path);
}

void ArchiveWatcher::TakeCurrentAsOwn()
{
    ownImg_ = img_.empty() ? FileIdentity{} : IdentityOf(img_);
    ownDir_ = dir_.empty() ? FileIdentity{} : IdentityOf(dir_);
}

bool ArchiveWatcher::ChangedByOther() const
{
    if (img_.empty() && dir_.empty())
        return false;
    return IdentityOf(img_) != ownImg_ || IdentityOf(dir_) != ownDir_;
}

bool ArchiveWatcher::BothPresent() const { return FileExists(img_) && FileExists(dir_); }

void ArchiveWatcher::LookAgain(int afterMs)
{
    if (img_.empty() && dir_.empty())
        return;
    settle_.start(afterMs);
}

}  // namespace dunvik
