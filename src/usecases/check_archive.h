#pragma once
#include "archive/archive.h"
#include "archive/check.h"
#include "content/renderware.h"
#include "game/game_folder.h"

#include <optional>
#include <vector>

namespace dunvik {

// Checking an open archive, as both front ends do: the archive's own check and, for a game, the
// game's view of it and what the game folder around it makes of it (names whose copy in another
// archive the game uses, no data file that loads it).
class ArchiveCheck {
public:
    explicit ArchiveCheck(const Archive& archive) : archive_(archive) {}

    // The game folder the archive lies in, if any; looked for once, when first needed.
    const std::optional<GameFolder>& Folder() const;

    // The game the archive is checked for when none is named: the game folder's; else San Andreas
    // for a one-file archive, else the game most of its RenderWare entries were made for; Unknown
    // when none leads.
    Game GameToCheck() const;

    // The archive's own findings, then, with a game, those of the game's view and of the game folder.
    std::vector<Finding> Findings(std::optional<Game> game) const;

private:
    const Archive& archive_;
    mutable std::optional<std::optional<GameFolder>> folder_;
};

}  // namespace dunvik
