#pragma once
#include "editor/editor_options.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dunvik {

extern const char* const SettingsKey;
extern const char* const FirstStartWarning;

// Where a window stood (its frame's top-left corner) and its inner size, in screen pixels.
struct WindowPlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The windows beside the main one whose places are remembered, by the name of their value
// ("<name>Place", the place as "left,top,width,height").
inline constexpr std::string_view PlacedWindows[] = {"Preview", "Verify", "GameFolder"};

// The place a value holds; none for anything but four whole numbers with a positive size.
std::optional<WindowPlace> ParseWindowPlace(const std::string& text);
std::string WindowPlaceText(const WindowPlace& place);

// The user's settings, kept from one run to the next: the editor's, and the window's own flags.
struct TOptions : EditorOptions {
    bool AssocIMG = false;
    bool ShowSplash = false;
    std::string GameFolder;                                        // the game folder last chosen, UTF-8
    std::map<std::string, WindowPlace, std::less<>> WindowPlaces;  // by the names of PlacedWindows
};

// Fills the settings record from the current user's settings key, writing the defaults, the
// program's folder and version; on the user's first start, `warnFirstStart` shows the warning (once
// per user). A registry failure ends the step where it happens; the record keeps what was loaded.
void LoadSettings(TOptions& options, const std::string& programFolder, const std::function<void()>& warnFirstStart);
// Writes the remembered folders (the game folder included), the search text, the sort order and
// the places of the windows beside the main one that were shown.
void SaveSettings(const TOptions& options);

}  // namespace dunvik
