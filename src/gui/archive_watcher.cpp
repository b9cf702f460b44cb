/*
 * Turns bursts of file and folder notifications into one changed() signal, and compares file
 * identities to notice versions the window did not load or write. Both watcher signals restart a
 * single-shot timer, and its expiry renews the watch before emitting. files_ and own_ run in
 * parallel: own_[i] is the identity recorded for files_[i].
 */
#include "archive_watcher.h"

#include <QFileInfo>
#include <algorithm>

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

void ArchiveWatcher::Watch(const std::vector<std::string>& files)
{
    // An unchanged set returns early, so the recorded identities and a pending signal survive.
    if (files == files_)
        return;
    // removePaths warns when its list is empty, hence the two tests.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    files_ = files;
    // A pending timeout would announce a change to the former files.
    settle_.stop();
    WatchPaths();
    TakeCurrentAsOwn();
}

void ArchiveWatcher::WatchPaths()
{
    QStringList wanted;
    for (const std::string& path : files_) {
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
    own_.clear();
    for (const std::string& path : files_)
        own_.push_back(IdentityOf(path));
}

bool ArchiveWatcher::ChangedByOther() const
{
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (IdentityOf(files_[i]) != own_[i])
            return true;
    return false;
}

bool ArchiveWatcher::AllPresent() const
{
    return std::all_of(files_.begin(), files_.end(), [](const std::string& path) { return FileExists(path); });
}

void ArchiveWatcher::LookAgain(int afterMs)
{
    // Starting a running timer restarts it, so each new event postpones the signal.
    if (!files_.empty())
        settle_.start(afterMs);
}

}  // namespace dunvik
