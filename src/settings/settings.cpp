#include "settings.h"

#include "build_config.h"
#include "platform/registry.h"

#include <charconv>

namespace dunvik {

const char* const SettingsKey = "\\SOFTWARE\\Dunvik\\Dunvik\\";
const char* const FirstStartWarning =
    "Veuillez sauvegarder les fichiers avant de modifier l'archive !\n\nUne fois le fichier supprimé aucun retour ne "
    "sera possible. La reinstallation de GTA sera la seule façon de les récupérer.\n\nVous êtes prévenus.";

std::optional<WindowPlace> ParseWindowPlace(const std::string& text)
{
    int numbers[4];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (at == end || *at++ != ','))
            return std::nullopt;
        auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc())
            return std::nullopt;
        at = next;
    }
    if (at != end || numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return WindowPlace{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string WindowPlaceText(const WindowPlace& place)
{
    return std::to_string(place.left) + "," + std::to_string(place.top) + "," + std::to_string(place.width) + "," +
           std::to_string(place.height);
}

void LoadSettings(TOptions& options, const std::string& programFolder, const std::function<void()>& warnFirstStart)
{
    Registry key(RegistryRoot::CurrentUser);
    key.OpenKey(SettingsKey, true);
    if (!key.ValueExists("bShowSplash"))
        key.WriteInteger("bShowSplash", 1);
    options.ShowSplash = key.ReadInteger("bShowSplash") == 1;
    key.WriteString("Location", programFolder);
    key.WriteString("Version", DUNVIK_VERSION);
    if (key.ValueExists("LastOpenDir"))
        options.LastOpenDir = key.ReadString("LastOpenDir");
    if (key.ValueExists("LastFileDir"))
        options.LastFileDir = key.ReadString("LastFileDir");
    if (key.ValueExists("GameFolder"))
        options.GameFolder = key.ReadString("GameFolder");
    // A place that is not one (edited by hand) is left out: the window opens beside the main one.
    for (std::string_view window : PlacedWindows) {
        std::string value = std::string(window) + "Place";
        if (key.ValueExists(value))
            if (std::optional<WindowPlace> place = ParseWindowPlace(key.ReadString(value)))
                options.WindowPlaces[std::string(window)] = *place;
    }
    if (key.ValueExists("LastFindStr"))
        options.LastFindStr = key.ReadString("LastFindStr");
    if (key.ValueExists("SortType"))
        options.SortType = key.ReadInteger("SortType") == 1 ? SortOrder::Name : SortOrder::Directory;
    if (!key.ValueExists("bWarningShown")) {
        key.WriteInteger("bWarningShown", 1);
        warnFirstStart();
    }
    if (key.ValueExists("bAssocIMG")) {
        options.AssocIMG = key.ReadInteger("bAssocIMG") == 1;
    } else {
        options.AssocIMG = true;
        key.WriteInteger("bAssocIMG", 1);
    }
    key.CloseKey();
}

void SaveSettings(const TOptions& options)
{
    Registry key(RegistryRoot::CurrentUser);
    key.OpenKey(SettingsKey, true);
    key.WriteString("LastOpenDir", options.LastOpenDir);
    key.WriteString("LastFileDir", options.LastFileDir);
    key.WriteString("LastFindStr", options.LastFindStr);
    key.WriteString("GameFolder", options.GameFolder);
    key.WriteInteger("SortType", options.SortType == SortOrder::Name ? 1 : 0);
    for (const auto& [window, place] : options.WindowPlaces)
        key.WriteString(window + "Place", WindowPlaceText(place));
    key.CloseKey();
}

}  // namespace dunvik
