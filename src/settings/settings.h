#pragma once
#include "editor/editor_options.h"

#include <functional>
#include <string>

namespace dunvik {

extern const char* const SettingsKey;
extern const char* const FirstStartWarning;

// The user's settings, kept from one run to the next: the editor's, and the window's own flags.
struct TOptions : EditorOptions {
    bool AssocIMG = false;
    bool ShowSplash = false;
    std::string GameFolder;  // the game folder last chosen, UTF-8
};

// Fills the settings record from the current user's settings key, writing the defaults, the
// program's folder and version; on the user's first start, `warnFirstStart` shows the warning (once
// per user). A registry failure ends the step where it happens; the record keeps what was loaded.
void LoadSettings(TOptions& options, const std::string& programFolder, const std::function<void()>& warnFirstStart);
// Writes the remembered folders (the game folder included), the search text and the sort order.
void SaveSettings(const TOptions& options);

}  // namespace dunvik
