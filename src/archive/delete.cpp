#include "archive.h"

#include <algorithm>
#include <functional>

namespace dunvik {

void Archive::Delete(std::vector<std::int32_t> indices, Progress& progress)
{
    WriterLock lock = LockForChange({.directory = true}, InUseText::FilesOwn);
    // Highest first, as the entries are counted off; each once.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    int total = static_cast<int>(indices.size());
    std::vector<bool> removed(entries_.size(), false);
    for (int n = 1; n <= total; ++n) {
        progress.Report("Supprésion... " + std::to_string(n) + "/" + std::to_string(total), n, total);
        progress.CheckCancelled();
        removed[static_cast<std::size_t>(indices[static_cast<std::size_t>(n - 1)])] = true;
    }
    // The new directory is made apart, in one pass: memory keeps the one the file holds until it is
    // replaced.
    std::vector<ArchiveEntry> kept;
    kept.reserve(entries_.size() - indices.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!removed[i])
            kept.push_back(entries_[i]);
    Changes().ReplaceDirectory(kept, lock);
    entries_ = std::move(kept);
}

}  // namespace dunvik
