#include "check_archive.h"

#include "archive/entry_data.h"
#include "game/game_view.h"

#include <iterator>

namespace dunvik {

const std::optional<GameFolder>& ArchiveCheck::Folder() const
{
    if (!folder_)
        folder_ = GameFolderAround(archive_.ImgFile());
    return *folder_;
}

Game ArchiveCheck::GameToCheck() const
{
    if (Folder())
        return Folder()->game;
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
    findings.insert(findings.end(), std::make_move_iterator(view.begin()), std::make_move_iterator(view.end()));
    if (Folder()) {
        std::vector<Finding> conflicts = GameConflictFindings(*Folder(), archive_.ImgFile());
        findings.insert(findings.end(), std::make_move_iterator(conflicts.begin()),
                        std::make_move_iterator(conflicts.end()));
    }
    return findings;
}

}  // namespace dunvik
