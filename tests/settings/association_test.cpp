/*
 * Tests how the program makes itself the application for .img files and how it withdraws again.
 * MakeAssoc writes registry keys, a desktop entry and a line in mimeapps.list; ApplyOptions and
 * RemoveDesktopAssociation undo them. Which MIME type is used depends on the globs2 files found
 * through the XDG variables, so the fixture replaces the user's and the system's folders with
 * temporary ones. The previous default is remembered under the configuration folder, so it can be
 * restored when the box is unticked and offered as another application until then. The order
 * matters: the earlier state has to be in place before MakeAssoc runs.
 */
#include "archive/text.h"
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

const char* const DiskImageType = "application/x-raw-disk-image";

// Gives each test its own configuration, data, icon and system folders, with a system database
// that already claims *.img. The program path contains a space on purpose, so that missing quotes
// show up in the commands.
class AssociationTest : public ::testing::Test {
protected:
    test::TempDir config, data, icons, system;
    TOptions options;
    const std::string program = "/opt/mes jeux/dunvik";

    // Sets the variables afresh for each test, because some tests redirect or unset XDG_DATA_DIRS
    // and the environment belongs to the whole process.
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        // The system's MIME database, as shared-mime-info installs it: disk images claim *.img.
        fs::create_directories(system / "mime");
        // A globs2 line reads weight:type:pattern, so here *.img belongs to the disk image type
        // with weight 50.
        test::WriteAll(system / "mime/globs2", "# glob weights\n50:application/x-raw-disk-image:*.img\n"
                                               "50:application/x-raw-disk-image:*.raw-disk-image\n");
        ::setenv("XDG_DATA_DIRS", system.path().c_str(), 1);
        fs::create_directories(icons / "32");
        // The folder name is the icon size: this file is what gets installed under 32x32/mimetypes
        // when the program declares its own type.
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
    // The file holds another default and another group, to show that both survive the insertion.
    test::WriteAll(config / "mimeapps.list",
                   "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nx/y=z;\n");
    MakeAssoc(options, program, icons.path());
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\DefaultIcon\\"), program + ",1");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\"), "Ouvrir");
    // The program and its argument are quoted separately, or the space in the path would split the
    // command.
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\Open\\command\\"), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(Default("\\.img\\"), "GTA3.ImageArchive");
    // This key exists because of the keys below it, but no value is written to it.
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\"), "<none>");

    std::string entry = test::ReadAll(data / "applications/dunvik.desktop");
    // Exec is a command line and needs the quotes; TryExec is a single path and has none.
    EXPECT_THAT(entry, HasSubstr("Exec=\"/opt/mes jeux/dunvik\" %f\n"));
    EXPECT_THAT(entry, HasSubstr("TryExec=/opt/mes jeux/dunvik\n"));
    EXPECT_THAT(entry, HasSubstr("MimeType=application/x-raw-disk-image;\n"));
    // The system's type stays the type of every .img: no type of our own, no icon for it.
    EXPECT_FALSE(fs::exists(data / "mime/packages"));
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/32x32/mimetypes/dunvik-archive.png"));
    // The new line goes directly below the group heading, ahead of the existing default, and the
    // rest is untouched.
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"),
              "[Default Applications]\napplication/x-raw-disk-image=dunvik.desktop\ntext/plain=editor.desktop\n\n"
              "[Added Associations]\nx/y=z;\n");

    options.AssocIMG = false;
    // Removing the folder first means that any registry file found afterwards would have been
    // written by the call below.
    fs::remove_all(config / "Dunvik");
    MakeAssoc(options, program, icons.path());
    EXPECT_FALSE(fs::exists(config / "Dunvik/HKEY_CLASSES_ROOT.reg"));
}

TEST_F(AssociationTest, WithoutAnInstalledTypeForImgTheProgramDeclaresItsOwn)
{
    ::setenv("XDG_DATA_DIRS", (system / "empty").c_str(), 1);
    // The folder named in XDG_DATA_DIRS was never created, so no installed database claims *.img
    // and the program must supply its own type.
    MakeAssoc(options, program, icons.path());
    EXPECT_THAT(test::ReadAll(data / "mime/packages/dunvik-gta-img.xml"), HasSubstr("<glob pattern=\"*.img\"/>"));
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/32x32/mimetypes/dunvik-archive.png"));
    EXPECT_THAT(test::ReadAll(data / "applications/dunvik.desktop"),
                HasSubstr("MimeType=application/x-dunvik-gta-img;\n"));
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"),
              "[Default Applications]\napplication/x-dunvik-gta-img=dunvik.desktop\n");

    // Once the system's database claims *.img, the next start gives up the type of its own.
    ::setenv("XDG_DATA_DIRS", system.path().c_str(), 1);
    MakeAssoc(options, program, icons.path());
    EXPECT_FALSE(fs::exists(data / "mime/packages/dunvik-gta-img.xml"));
    // The line for the program's own type must go when the system's type takes over, or a default
    // for a type that is no longer declared would stay behind.
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"),
              "[Default Applications]\napplication/x-raw-disk-image=dunvik.desktop\n");
    RemoveDesktopAssociation();
    // The group heading was written together with the entry, so it disappears with it.
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"), "");
}

TEST_F(AssociationTest, UntickingPutsBackTheDefaultThatWasThere)
{
    // The text is both the starting state and the expected end state, byte for byte, including
    // blank lines and a missing final newline. An empty string means that there is no file at the
    // start.
    struct Case {
        const char* before;
    } cases[] = {
        {"[Default Applications]\napplication/x-raw-disk-image=gnome-disk-image-mounter.desktop\nx/y=z.desktop\n"},
        {"[Added Associations]\nx/y=z.desktop;\n"},
        {"[Added Associations]\nx/y=z.desktop;\n\n[Default Applications]\n\n"},  // as GIO leaves an emptied group
        {"[Added Associations]\nx/y=z.desktop;"},                                // no newline at the end
        {""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        fs::remove(config / "mimeapps.list");
        if (*c.before)
            test::WriteAll(config / "mimeapps.list", c.before);
        options.AssocIMG = true;
        MakeAssoc(options, program, icons.path());
        MakeAssoc(options, program, icons.path());  // a second start must not forget the first line
        // Newlines are added around the content so that the entry matches as a whole line even
        // when it is the first or last one in the file.
        EXPECT_THAT("\n" + test::ReadAll(config / "mimeapps.list") + "\n",
                    HasSubstr("\napplication/x-raw-disk-image=dunvik.desktop\n"));
        // The two flags are the new states of the boxes, splash screen first and association
        // second. They are compared with the options, which is why AssocIMG is set to true before
        // each round.
        ApplyOptions(options, false, false, program, icons.path());
        EXPECT_EQ(test::ReadAll(config / "mimeapps.list"), c.before);
        EXPECT_THAT(test::ReadAll(config / "mimeapps.list"), ::testing::Not(HasSubstr("dunvik")));
        EXPECT_FALSE(fs::exists(data / "applications/dunvik.desktop"));
    }
    // A default the user chose meanwhile stays.
    options.AssocIMG = true;
    MakeAssoc(options, program, icons.path());
    test::WriteAll(config / "mimeapps.list", "[Default Applications]\napplication/x-raw-disk-image=other.desktop\n");
    // The line now names another application, so undoing must neither remove it nor put back an
    // older default.
    ApplyOptions(options, false, false, program, icons.path());
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"),
              "[Default Applications]\napplication/x-raw-disk-image=other.desktop\n");
}

TEST_F(AssociationTest, AMimeappsListThatIsALinkStaysOne)
{
    const std::string before = "[Default Applications]\ntext/plain=editor.desktop\n";
    fs::create_directories(config / "dotfiles");
    test::WriteAll(config / "dotfiles/mimeapps.list", before);
    // The target is relative and resolves from the folder of the link. Replacing the file at the
    // link's own path would turn the link into an ordinary file and leave the one in dotfiles
    // stale.
    fs::create_symlink("dotfiles/mimeapps.list", config / "mimeapps.list");
    MakeAssoc(options, program, icons.path());
    EXPECT_TRUE(fs::is_symlink(config / "mimeapps.list"));
    EXPECT_THAT(test::ReadAll(config / "dotfiles/mimeapps.list"),
                HasSubstr("application/x-raw-disk-image=dunvik.desktop\n"));
    ApplyOptions(options, false, false, program, icons.path());
    EXPECT_TRUE(fs::is_symlink(config / "mimeapps.list"));
    EXPECT_EQ(test::ReadAll(config / "dotfiles/mimeapps.list"), before);
}

TEST_F(AssociationTest, AFolderThatCannotBeMadeIsReportedInFrench)
{
    // An ordinary file with the folder's name makes creating the folder fail, whatever the
    // permissions are.
    test::WriteAll(data / "applications", "a file where the folder goes");
    try {
        MakeAssoc(options, program, icons.path());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        // Either message is accepted; what counts is that the user sees one of the French texts
        // and not the library's own wording.
        EXPECT_THAT(ErrorBoxText(error), ::testing::AnyOf("Nom de fichier incorrect.", "Le fichier existe déjà."));
    }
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
    // Kept to compare with the file once the association has been switched off and on again.
    std::string mimeapps = test::ReadAll(config / "mimeapps.list");

    // The splash box keeps its value here and only the association changes.
    ApplyOptions(options, true, false, program, icons.path());
    EXPECT_FALSE(options.AssocIMG);
    EXPECT_EQ(Default("\\.img\\"), "<none>");
    // The other program's key goes as well, because deleting .img takes everything below it.
    EXPECT_EQ(Default("\\.img\\OpenWithProgids\\"), "<none>");
    EXPECT_EQ(Default("\\GTA3.ImageArchive\\shell\\"), "<none>");
    EXPECT_FALSE(fs::exists(data / "applications/dunvik.desktop"));
    EXPECT_THAT(test::ReadAll(config / "mimeapps.list"), ::testing::Not(HasSubstr("dunvik")));
    // Once the earlier default is restored, its record must not linger, or a later start could
    // bring back an outdated choice.
    EXPECT_FALSE(fs::exists(config / "Dunvik/previous-default.list"));
    Registry settings(RegistryRoot::CurrentUser);
    settings.OpenKey(SettingsKey, false);
    EXPECT_EQ(settings.ReadInteger("bAssocIMG"), 0);
    EXPECT_FALSE(settings.ValueExists("bShowSplash"));  // unchanged boxes write nothing

    ApplyOptions(options, false, true, program, icons.path());
    // ApplyOptions updates the options it is given, so they agree with the boxes from here on.
    EXPECT_TRUE(options.AssocIMG);
    EXPECT_FALSE(options.ShowSplash);
    EXPECT_EQ(Default("\\.img\\"), "GTA3.ImageArchive");
    EXPECT_EQ(test::ReadAll(config / "mimeapps.list"), mimeapps);
    settings.OpenKey(SettingsKey, false);
    EXPECT_EQ(settings.ReadInteger("bAssocIMG"), 1);
    // This time the splash box went from true to false, so its value is written.
    EXPECT_EQ(settings.ReadInteger("bShowSplash"), 0);
}

// Looks in two fixed folders and not along PATH; a file counts only if it can be executed. For
// "gio" it tries /usr/bin/gio and then /bin/gio.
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
    ::unsetenv("XDG_DATA_DIRS");  // the machine's own MIME database
    // A GNOME session asks gio, which reads the type from the database and the file's content.
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // Zeros carry no recognisable signature, so the type has to come from the file name.
    test::WriteAll(data / "some archive.img", std::string(2048, '\0'));
    // A FAT disk image: the boot sector's jump, its file-system label and its signature.
    std::string fat(65536, '\0');
    // The offsets are those of a FAT16 boot sector: the label starts at byte 54, and the signature
    // fills bytes 510 and 511, the last of the 512.
    fat.replace(0, 3, "\xEB\x3C\x90");
    fat.replace(54, 8, "FAT16   ");
    fat.replace(510, 2, "\x55\xAA");
    test::WriteAll(data / "disk.img", fat);
    // The tool's output keeps its final newline, so the comparisons below add one.
    auto typeOf = [](const fs::path& file) {
        return test::RunProcess({"/usr/bin/xdg-mime", "query", "filetype", file}).out;
    };
    // Taken before the association is made, since the answer depends on the machine's database.
    // The association must not change it.
    std::string diskType = typeOf(data / "disk.img");

    MakeAssoc(options, program, icons.path());
    EXPECT_EQ(typeOf(data / "some archive.img"), std::string(DiskImageType) + "\n");
    EXPECT_EQ(typeOf(data / "disk.img"), diskType);
    auto application = test::RunProcess({"/usr/bin/xdg-mime", "query", "default", DiskImageType});
    EXPECT_EQ(application.out, "dunvik.desktop\n") << application.err;

    RemoveDesktopAssociation();
    auto after = test::RunProcess({"/usr/bin/xdg-mime", "query", "default", DiskImageType});
    // The machine's own default is unknown, so the test can only require that it is no longer this
    // program.
    EXPECT_NE(after.out, "dunvik.desktop\n");
    EXPECT_EQ(typeOf(data / "disk.img"), diskType);
}

TEST_F(AssociationTest, TheHeaviestTypeForImgWinsAndTheUsersOwnAtEqualWeight)
{
    // The weight is compared first: 60 beats the system's 50, and 40 loses to it. At 50 against 50
    // the user's entry wins. In the last row the pattern is for another extension, so it has no
    // say.
    struct Case {
        const char* user;  // the user's own globs2, beside the system's weight 50
        const char* claimed;
    } cases[] = {
        {"50:application/x-mes-images:*.img\n", "application/x-mes-images"},
        {"60:application/x-mes-images:*.img\n", "application/x-mes-images"},
        {"40:application/x-mes-images:*.img\n", DiskImageType},
        {"50:application/x-mes-images:*.iso\n", DiskImageType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        fs::create_directories(data / "mime");
        test::WriteAll(data / "mime/globs2", c.user);
        EXPECT_EQ(ArchiveMimeType(), c.claimed);
    }
}

TEST_F(AssociationTest, TheApplicationThatWasTheDefaultCanStillBeNamedAndRun)
{
    fs::create_directories(data / "applications");
    // The action group comes first and has its own Name and Exec, so a reader that ignores groups
    // would pick the wrong ones. The main entry then tests the French name, a quoted path with a
    // space, escaped quotes and field codes.
    test::WriteAll(data / "applications/disques.desktop",
                   "[Desktop Action monter]\nName=Monter\nExec=ailleurs %f\n\n[Desktop Entry]\nType=Application\n"
                   "Name=Disks\nName[fr]=Disques\nExec=\"/opt/mes outils/disques\" --monter \"a \\\"b\\\"\" %U --%%\n");
    struct Case {
        const char* before;
        std::optional<PreviousApplication> expected;
    } cases[] = {
        {"[Default Applications]\napplication/x-raw-disk-image=absent.desktop;disques.desktop;\n",
         PreviousApplication{"Disques",
                             {"/opt/mes outils/disques", "--monter", "a \"b\"", "file:///tmp/carte.img", "--%"}}},
        {"[Default Applications]\ntext/plain=disques.desktop\n", std::nullopt},  // none for the type
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        fs::remove(config / "mimeapps.list");
        // This folder holds the record of the previous default, and one case must not see what
        // another remembered.
        fs::remove_all(config / "Dunvik");
        if (*c.before)
            test::WriteAll(config / "mimeapps.list", c.before);
        MakeAssoc(options, program, icons.path());
        // Asked while the program is the default, since that is when the earlier application can
        // be offered.
        std::optional<PreviousApplication> found = PreviousDefaultApplication("/tmp/carte.img");
        // Stops the test on a mismatch, so c.expected certainly holds a value when the block below
        // reads it.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->name, c.expected->name);
            EXPECT_EQ(found->command, c.expected->command);
        }
        // Once the association is undone the previous default is the default again: nothing to offer.
        ApplyOptions(options, false, false, program, icons.path());
        EXPECT_FALSE(PreviousDefaultApplication("/tmp/carte.img").has_value());
        // ApplyOptions has just cleared the flag, and the next case needs it set for MakeAssoc to
        // do its work.
        options.AssocIMG = true;
    }
}

}  // namespace
}  // namespace dunvik
