#include "platform/desktop_integration.h"
#include "platform/registry.h"
#include "settings/association.h"
#include "settings/settings.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class AssociationTest : public ::testing::Test {
protected:
    test::TempDir config, data, icons;
    TOptions options;
    const std::string program = "/opt/mes jeux/dunvik";

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        fs::create_directories(icons / "32");
        test::WriteAll(icons / "32/dunvik-archive.png", "png");
        options.AssocIMG = true;
    }

    std::string Default(const std::string& key)
    {
        Registry classes(RegistryRoot::ClassesRoot);
        if (!classes.OpenKey(key, false) || !classes.ValueExists(""))
            return "<none>";
        return classes.ReadString("");
    }
};

TEST_F(AssociationTest, WritesTheFourKeysAndTheDesktopFiles)
{
    test::WriteAll(config / "mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nx/y=z;\n");
    MakeAssoc(options, program, icons.path());
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\DefaultIcon\\"), program + ",1");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\"), "Ouvrir");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\Open\\command\\"), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(Default("\\.img\\"), "GTA3.ImageArchive");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\"), "<none>");

    std::string entry = test::ReadAll(data / "applications/dunvik.desktop");
    EXPECT_THAT(entry, HasSubstr("Exec=\"/opt/mes jeux/dunvik\" %f\n"));
    EXPECT_THAT(test::ReadAll(data / "mime/packages/dunvik-gta-img.xml"), HasSubstr("<glob pattern=\"*.img\""));
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/32x32/mimetypes/dunvik-archive.png"));
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"),
              "[Default Applications]\napplication/x-dunvik-gta-img=dunvik.desktop\ntext/plain=editor.desktop\n\n"
              "[Added Associations]\nx/y=z;\n");

    options.AssocIMG = false;
    fs::remove_all(config / "Dunvik");
    MakeAssoc(options, program, icons.path());
    EXPECT_FALSE(fs::exists(config / "Dunvik/HKEY_CLASSES_ROOT.reg"));
}

TEST_F(AssociationTest, OptionsDialogSwitchesTheAssociationOffAndOn)
{
    options.ShowSplash = true;
    MakeAssoc(options, program, icons.path());
    {
        Registry classes(RegistryRoot::ClassesRoot);
        classes.OpenKey("\\.img\\OpenWithProgids\\", true);  // another program's key under .img
        classes.WriteString("other", "");
    }
    std::string mimeapps = test::ReadAll(config / "mimeapps.list");

    ApplyOptions(options, true, false, program, icons.path());
    EXPECT_FALSE(options.AssocIMG);
    EXPECT_EQ(Default("\\.img\\"), "<none>");
    EXPECT_EQ(Default("\\.img\\OpenWithProgids\\"), "<none>");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\"), "<none>");
    EXPECT_FALSE(fs::exists(data / "applications/dunvik.desktop"));
    EXPECT_FALSE(fs::exists(data / "mime/packages/dunvik-gta-img.xml"));
    EXPECT_THAT(test::ReadAll(config / "mimeapps.list"), ::testing::Not(HasSubstr("dunvik")));
    Registry settings(RegistryRoot::CurrentUser);
    settings.OpenKey(SettingsKey, false);
    EXPECT_EQ(settings.ReadInteger("bAssocIMG"), 0);
    EXPECT_FALSE(settings.ValueExists("bShowSplash"));  // unchanged boxes write nothing

    ApplyOptions(options, false, true, program, icons.path());
    EXPECT_TRUE(options.AssocIMG);
    EXPECT_FALSE(options.ShowSplash);
    EXPECT_EQ(Default("\\.img\\"), "GTA3.ImageArchive");
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"), mimeapps);
    settings.OpenKey(SettingsKey, false);
    EXPECT_EQ(settings.ReadInteger("bAssocIMG"), 1);
    EXPECT_EQ(settings.ReadInteger("bShowSplash"), 0);
}

bool HaveTool(const char* name)
{
    for (const char* folder : {"/usr/bin/", "/bin/"})
        if (::access((std::string(folder) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

TEST_F(AssociationTest, TheDesktopOpensArchivesWithTheProgram)
{
    if (!HaveTool("xdg-mime") || !HaveTool("update-mime-database") || !HaveTool("gio"))
        GTEST_SKIP() << "xdg-mime, update-mime-database or gio is missing: install xdg-utils, "
                        "shared-mime-info and libglib2.0-bin";
    // A GNOME session asks gio, which weighs globs: ours outweighs the generic disk-image type.
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    MakeAssoc(options, program, icons.path());
    test::WriteAll(data / "some archive.img", std::string(2048, '\0'));
    auto filetype = test::RunProcess({"/usr/bin/xdg-mime", "query", "filetype", data / "some archive.img"});
    EXPECT_EQ(filetype.out, "application/x-dunvik-gta-img\n") << filetype.err;
    auto application = test::RunProcess({"/usr/bin/xdg-mime", "query", "default", "application/x-dunvik-gta-img"});
    EXPECT_EQ(application.out, "dunvik.desktop\n") << application.err;

    RemoveDesktopAssociation();
    auto after = test::RunProcess({"/usr/bin/xdg-mime", "query", "default", "application/x-dunvik-gta-img"});
    EXPECT_EQ(after.out, "");
}

}  // namespace
}  // namespace dunvik
