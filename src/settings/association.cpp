#include "association.h"

#include "platform/desktop_integration.h"
#include "platform/registry.h"
#include "settings.h"

namespace dunvik {

void MakeAssoc(const TOptions& options, const std::string& programPath, const std::string& iconFolder)
{
    if (!options.AssocIMG)
        return;
    const std::pair<const char*, std::string> keys[] = {
        {"\\GTA3.ImageArchive\\DefaultIcon\\", programPath + ",1"},
        {"\\GTA3.ImageArchive\\shell\\", "Ouvrir"},
        {"\\GTA3.ImageArchive\\shell\\Open\\command\\", "\"" + programPath + "\" \"%1\""},
        {"\\.img\\", "GTA3.ImageArchive"},
    };
    for (const auto& [path, value] : keys) {
        Registry classes(RegistryRoot::ClassesRoot);
        classes.OpenKey(path, true);
        classes.WriteString("", value);
        classes.CloseKey();
    }
    InstallDesktopAssociation(programPath, iconFolder);
}

void ApplyOptions(TOptions& options, bool showSplash, bool assocImg, const std::string& programPath,
                  const std::string& iconFolder)
{
    Registry settings(RegistryRoot::CurrentUser);
    settings.OpenKey(SettingsKey, true);
    if (showSplash != options.ShowSplash) {
        settings.WriteInteger("bShowSplash", showSplash ? 1 : 0);
        options.ShowSplash = showSplash;
    }
    if (assocImg != options.AssocIMG) {
        if (assocImg) {
            settings.WriteInteger("bAssocIMG", 1);
            options.AssocIMG = true;
        } else {
            Registry classes(RegistryRoot::ClassesRoot);
            classes.DeleteKey("\\GTA3.ImageArchive\\");
            classes.DeleteKey("\\.img\\");
            RemoveDesktopAssociation();
            settings.WriteInteger("bAssocIMG", 0);
            options.AssocIMG = false;
        }
    }
    settings.CloseKey();
    MakeAssoc(options, programPath, iconFolder);
}

}  // namespace dunvik
