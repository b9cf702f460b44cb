#include "settings.h"

#include "build_config.h"
#include "platform/registry.h"

namespace dunvik {

const char* const SettingsKey = "\\SOFTWARE\\Dunvik\\Dunvik\\";
const char* const FirstStartWarning =
    "Veuillez sauvegarder les fichiers avant de modifier l'archive !\n\nUne fois le fichier supprimé aucun retour ne "
    "sera possible. La reinstallation de GTA sera la seule façon de les récupérer.\n\nVous êtes prévenus.";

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
    key.CloseKey();
}

}  // namespace dunvik
