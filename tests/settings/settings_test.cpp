#include "build_config.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "support/process.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::ElementsAre;

// Combines a temporary configuration folder, a front end that records warnings, and the options
// under test. Its helpers work on the file itself, so a test can see what is stored independently
// of LoadSettings.
class SettingsTest : public ::testing::Test {
protected:
    test::TempDir home;
    test::ScriptedFrontEnd ui;
    TOptions options;

    void SetUp() override { ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); }

    // Stores values as a hand-edited settings file would hold them.
    void Store(const std::string& lines)
    {
        // The file header and the key line are added here, so callers pass value lines alone.
        std::filesystem::create_directories(home / "Dunvik");
        test::WriteAll(home / "Dunvik/HKEY_CURRENT_USER.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n" + lines);
    }

    // Reads the file from disk again at each call and returns null if the value is missing. The
    // pointer belongs to the RegistryFile held in file_ and becomes invalid at the next call,
    // which replaces that object.
    const RegistryValue* Stored(const std::string& name)
    {
        file_ = std::make_unique<RegistryFile>(home / "Dunvik/HKEY_CURRENT_USER.reg");
        file_->Load();
        return file_->Find("HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik", name);
    }

    // Turns an exception into its message and success into an empty string. The options keep
    // whatever was loaded before the failure.
    std::string Load()
    {
        try {
            LoadSettings(options, "/opt/dunvik/", [this] { ui.ShowWarning(FirstStartWarning); });
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

private:
    std::unique_ptr<RegistryFile> file_;
};

TEST_F(SettingsTest, FirstStartWritesTheDefaultsAndWarnsOnce)
{
    EXPECT_EQ(Load(), "");
    EXPECT_THAT(ui.warnings, ElementsAre(FirstStartWarning));
    EXPECT_TRUE(options.ShowSplash);
    EXPECT_TRUE(options.AssocIMG);
    EXPECT_EQ(options.SortType, SortOrder::Directory);
    for (const char* name : {"bShowSplash", "bWarningShown", "bAssocIMG"}) {
        ASSERT_NE(Stored(name), nullptr) << name;
        EXPECT_EQ(Stored(name)->data, std::string("\1\0\0\0", 4)) << name;
    }
    // Twelve characters and the terminator make thirteen bytes.
    EXPECT_EQ(Stored("Location")->data, std::string("/opt/dunvik/\0", 13));
    EXPECT_EQ(Stored("Version")->data, std::string(DUNVIK_VERSION) + '\0');
    // The folders and the sort order are not among the values written at a first start;
    // SaveSettings adds them.
    EXPECT_EQ(Stored("LastOpenDir"), nullptr);
    EXPECT_EQ(Stored("SortType"), nullptr);

    // A second start finds the stored mark and shows no warning, but the location follows the
    // program to its new folder.
    TOptions second;
    test::ScriptedFrontEnd secondUi;
    LoadSettings(second, "/moved/", [&] { secondUi.ShowWarning(FirstStartWarning); });
    EXPECT_TRUE(secondUi.warnings.empty());
    EXPECT_EQ(Stored("Location")->data, std::string("/moved/\0", 8));

    options.LastFindStr = "";
    options.LastOpenDir = "/jeux/";
    options.SortType = SortOrder::Name;
    SaveSettings(options);
    EXPECT_EQ(Stored("LastFindStr")->type, RegSz);
    // An empty text is still stored, as its terminator alone.
    EXPECT_EQ(Stored("LastFindStr")->data, std::string("\0", 1));
    EXPECT_EQ(Stored("LastOpenDir")->data, std::string("/jeux/\0", 7));
    EXPECT_EQ(Stored("SortType")->data, std::string("\1\0\0\0", 4));

    // A save cut short by a full disk leaves the old file whole: the file is replaced, never
    // rewritten in place.
    std::string saved = test::ReadAll(home / "Dunvik/HKEY_CURRENT_USER.reg");
    // The limit is half the size of the existing file and the new content is longer still, so the
    // write must fail partway.
    options.LastFileDir = std::string(4000, 'x');
    int code = test::RunWithFileSizeLimit(static_cast<long>(saved.size() / 2), [&] {
        SaveSettings(options);
        return 0;
    });
    EXPECT_NE(code, 0);
    EXPECT_EQ(test::ReadAll(home / "Dunvik/HKEY_CURRENT_USER.reg"), saved);
}

TEST_F(SettingsTest, FlagsCountOnlyWhenExactlyOne)
{
    // 2 is not exactly one, so that flag is off, and 7 is no known sort order, so it falls back to
    // Directory. The warning mark has the wrong type, yet its presence is enough to suppress the
    // warning. The bytes of LastOpenDir spell $HOME/a and a terminator.
    Store("\"bShowSplash\"=dword:00000002\n"
          "\"bAssocIMG\"=dword:00000000\n"
          "\"SortType\"=dword:00000007\n"
          "\"bWarningShown\"=\"\"\n"
          "\"LastOpenDir\"=hex(2):24,48,4f,4d,45,2f,61,00\n");
    EXPECT_EQ(Load(), "");
    EXPECT_FALSE(options.ShowSplash);
    EXPECT_FALSE(options.AssocIMG);
    EXPECT_EQ(options.SortType, SortOrder::Directory);
    EXPECT_EQ(options.LastOpenDir, "$HOME/a");  // taken literally
    EXPECT_TRUE(ui.warnings.empty());
    EXPECT_EQ(Stored("bAssocIMG")->data, std::string("\0\0\0\0", 4));
    SaveSettings(options);
    // The fallback replaces the unknown 7 in the file at the next save.
    EXPECT_EQ(Stored("SortType")->data, std::string("\0\0\0\0", 4));

    // As a signed number ffffffff is -1, which is not one either.
    Store("\"bShowSplash\"=dword:ffffffff\n\"bWarningShown\"=hex(7):\n\"SortType\"=dword:00000001\n");
    EXPECT_EQ(Load(), "");
    EXPECT_FALSE(options.ShowSplash);
    EXPECT_EQ(options.SortType, SortOrder::Name);
}

TEST_F(SettingsTest, WindowPlacesComeBackAndOnlyWholePlacesCount)
{
    Store("\"PreviewPlace\"=\"-40,20,560,480\"\n"
          "\"VerifyPlace\"=\"10,20,0,300\"\n"
          "\"GameFolderPlace\"=\"10,20,300\"\n"
          "\"OtherPlace\"=\"1,2,3,4\"\n");
    EXPECT_EQ(Load(), "");
    ASSERT_EQ(options.WindowPlaces.size(), 1u);
    EXPECT_EQ(options.WindowPlaces["Preview"], (WindowPlace{-40, 20, 560, 480}));

    options.WindowPlaces["GameFolder"] = {5, 6, 700, 400};
    SaveSettings(options);
    EXPECT_EQ(Stored("GameFolderPlace")->data, std::string("5,6,700,400\0", 12));
    EXPECT_EQ(Stored("PreviewPlace")->data, std::string("-40,20,560,480\0", 15));
    EXPECT_EQ(Stored("OtherPlace")->data, std::string("1,2,3,4\0", 8));  // kept as it was
    TOptions again;
    LoadSettings(again, "/opt/dunvik/", [] {});
    EXPECT_EQ(again.WindowPlaces, options.WindowPlaces);

    struct Case {
        const char* text;
        bool place;
    } cases[] = {{"1,2,3,4", true},  {"1,2,3,4,", false}, {" 1,2,3,4", false},          {"1,2,3,-4", false},
                 {"1;2;3;4", false}, {"", false},         {"99999999999,2,3,4", false}, {"1,2,3,4x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseWindowPlace(c.text).has_value(), c.place) << c.text;
}

TEST_F(SettingsTest, AFolderThatIsNotUtf8StopsTheLoadAtThatStep)
{
    // C0 AF is an overlong sequence and therefore not valid UTF-8. LastOpenDir is read earlier and
    // keeps its value; LastFileDir stays empty.
    Store("\"LastOpenDir\"=\"/mods/\"\n\"LastFileDir\"=\"/a\xC0\xAF\"\n");
    EXPECT_EQ(Load(), "Texte UTF-8 incorrect pour 'LastFileDir'");
    EXPECT_EQ(options.LastOpenDir, "/mods/");
    EXPECT_EQ(options.LastFileDir, "");
}

TEST_F(SettingsTest, ASortTypeStoredAsTextStopsTheLoadAtThatStep)
{
    Store("\"LastFileDir\"=\"/mods/\"\n\"SortType\"=\"1\"\n");
    // The text "1" is not converted to a number; the stored type has to match.
    EXPECT_EQ(Load(), "Type de données incorrect pour 'SortType'");
    EXPECT_EQ(options.LastFileDir, "/mods/");
    EXPECT_TRUE(options.ShowSplash);
    // The association flag and the warning come after the sort order, so neither step was reached.
    EXPECT_FALSE(options.AssocIMG);
    EXPECT_EQ(Stored("bWarningShown"), nullptr);
    EXPECT_TRUE(ui.warnings.empty());
    // Saving overwrites the text with a number, so the next load gets through.
    SaveSettings(options);
    EXPECT_EQ(Stored("SortType")->type, RegDword);
    EXPECT_EQ(Load(), "");
}

TEST_F(SettingsTest, AKeyThatCannotBeCreatedFailsAtStartAndAtExit)
{
    std::filesystem::create_directories(home / "Dunvik");
    test::SetMode(home / "Dunvik", 0555);
    // The first default to be written is the splash flag, so the error names it, and the option is
    // not switched on.
    EXPECT_EQ(Load(), "Echec à la définition des données pour 'bShowSplash'");
    EXPECT_FALSE(options.ShowSplash);
    try {
        SaveSettings(options);
        ADD_FAILURE();
    } catch (const RegistryError& error) {
        // Saving begins with a different value than loading, hence the different name in the
        // message.
        EXPECT_STREQ(error.what(), "Echec à la définition des données pour 'LastOpenDir'");
    }
}

}  // namespace
}  // namespace dunvik
