#include "archive.h"

#include <algorithm>
#include <functional>

namespace dunvik {

void Archive::Delete(std::vector<std::int32_t> indices, Progress& progress)
{
    WriterLock lock = LockForChange({.directory = true}, InUseText::FilesOwn);
    // Highest first, so the indices still to remove keep their meaning; each once.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    int total = static_cast<int>(indices.size());
    std::vector<TDirEntry> before = entries_;
    try {
        for (int n = 1; n <= total; ++n) {
            progress.Report("Supprésion... " + std::to_string(n) + "/" + std::to_string(total), n, total);
            progress.CheckCancelled();
            entries_.erase(entries_.begin() + indices[static_cast<std::size_t>(n - 1)]);
        }
        Changes().ReplaceDirectory(entries_, lock);
    } catch (...) {
        // The directory file was not replaced: memory goes back to what it holds.
        entries_ = std::move(before);
        throw;
    }
}

}  // namespace dunvik
