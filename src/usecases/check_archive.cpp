#include "check_archive.h"

#include "archive/entry_data.h"
#include "game/game_view.h"

namespace dunvik {

ArchiveCheck::ArchiveCheck(const Archive& archive) : archive_(archive), folder_(GameFolderAround(archive.ImgFile())) {}

Game ArchiveCheck::GameToCheck() const
{
    if (folder_)
        return folder_->game;
    EntryDataReader reader(archive_);
    return DefaultGame(archive_, reader);
}

std::vector<Finding> ArchiveCheck::Findings(std::optional<Game> game) const
{
    std::vector<Finding> findings = archive_.Check();
    if (!game)
        return findings;
    EntryDataReader reader(archive_);
    std::vector<Finding> view = GameViewFindings(archive_, *game, reader);
    findings.insert(findings.end(), view.begin(), view.end());
    if (folder_) {
        std::vector<Finding> conflicts = GameConflictFindings(*folder_, archive_.ImgFile());
        findings.insert(findings.end(), conflicts.begin(), conflicts.end());
    }
    return findings;
}

}  // namespace dunvik
