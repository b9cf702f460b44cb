#pragma once
#include "settings.h"

#include <string>

namespace dunvik {

// Registers the program as the one that opens .img archives, when the setting is on: the four
// classes-root keys and the desktop's own association. `programPath` is the running program's
// full path; its icons lie in `iconFolder`.
void MakeAssoc(const TOptions& options, const std::string& programPath, const std::string& iconFolder);

// The options dialog confirmed with its two boxes in these states: writes what changed, removes
// the association when it was switched off, then refreshes it.
void ApplyOptions(TOptions& options, bool showSplash, bool assocImg, const std::string& programPath,
                  const std::string& iconFolder);

}  // namespace dunvik
