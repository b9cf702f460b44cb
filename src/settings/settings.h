#pragma once
#include "archive/front_end.h"
#include "archive/options.h"

#include <string>

namespace dunvik {

extern const char* const SettingsKey;
extern const char* const FirstStartWarning;

// Fills the settings record from the current user's settings key, writing the defaults, the
// program's folder and version, and showing the warning once per user. A registry failure ends the
// step where it happens; the record keeps what was loaded.
void LoadSettings(TOptions& options, FrontEnd& ui, const std::string& programFolder);
// Writes the remembered folders, the search text and the sort order.
void SaveSettings(const TOptions& options);

}  // namespace dunvik
