/*
 * Checks the registry emulation at two levels. The first tests keep a RegistryFile in memory:
 * values or raw text go in through Set and FromText, come out through ToText, and are read again
 * by a second object for comparison. The later tests drive Registry itself, which stores keys in
 * .reg files under XDG_CONFIG_HOME; the fixture points that variable at its own temporary folder
 * before the test body runs. There a key has to be opened before values are read or written, and
 * failures arrive either as a false result or as a RegistryError with a French message.
 */
#include "platform/registry.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;

const char* const Key = "HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik";

TEST(RegistryFileTest, EveryValueTypeSurvivesARoundTrip)
{
    RegistryFile file("/unused");
    // Lengths are spelled out because a std::string built from a bare literal stops at the first
    // NUL, and the stored terminator belongs to the data compared below. So "empty" is one NUL
    // byte, while "sized zero" has no bytes at all, and the two must stay distinct.
    std::vector<std::pair<std::string, RegistryValue>> values = {
        {"text", {RegSz, std::string("C:\\dossier \"cité\"\0", 20)}},
        {"", {RegSz, std::string("default\0", 8)}},
        {"empty", {RegSz, std::string("\0", 1)}},
        {"sized zero", {RegSz, ""}},
        {"lines", {RegSz, std::string("a\nb\0", 4)}},
        {"expand", {RegExpandSz, std::string("%HOME%\\x\0", 9)}},
        {"binary", {RegBinary, std::string("\x00\xFF\x10", 3)}},
        {"dword", {RegDword, std::string("\x01\x00\x00\x80", 4)}},
        {"short dword", {RegDword, std::string("\x01", 1)}},
        {"qword", {11, std::string(8, '\x7F')}},
        {"multi", {7, std::string("a\0b\0\0", 5)}},
        {"none", {RegNone, ""}},
        {"big type", {0x12345678, "x"}},
        {"na\"me\\", {RegSz, std::string("v\0", 2)}},
    };
    for (auto& [name, value] : values)
        file.Set(Key, name, value);
    std::string text = file.ToText();

    // A second object does the reading, so a value can be found only if it went through the text.
    RegistryFile reread("/unused");
    reread.FromText(text);
    for (auto& [name, value] : values) {
        const RegistryValue* found = reread.Find(Key, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->type, value.type) << name;
        EXPECT_EQ(found->data, value.data) << name;
    }
    // Writing once more also catches changes of order or layout, which the lookups by name would
    // miss.
    EXPECT_EQ(reread.ToText(), text);
    // The four bytes are little-endian: 01 00 00 80 is the number 0x80000001.
    EXPECT_THAT(text, HasSubstr("\"dword\"=dword:80000001\n"));
    EXPECT_THAT(text, HasSubstr("@=\"default\"\n"));
    // Type 2 has no quoted form here and is written as bytes: 25 is "%", 5c the backslash, and the
    // last 00 the terminator.
    EXPECT_THAT(text, HasSubstr("\"expand\"=hex(2):25,48,4f,4d,45,25,5c,78,00\n"));
    EXPECT_TRUE(reread.HasKey("HKEY_CURRENT_USER\\SOFTWARE"));  // keys above are created too
}

TEST(RegistryFileTest, DamagedLinesAreKeptAndTheRestStillLoads)
{
    // The name in the "unclosed=" line ends at its second quote and is followed by x where an
    // equals sign belongs. The "wrapped" value is sound: its backslash carries the list on to the
    // next line.
    const std::string text = "REGEDIT4\n\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n"
                             "\"good\"=dword:00000002\n"
                             "\"unclosed=\"x\n"
                             "garbage line !\n"
                             "\"badhex\"=hex:zz,01\n"
                             "\"wrapped\"=hex:01,02,\\\n"
                             "  03,04\n"
                             "\"after\"=\"still here\"\n";
    RegistryFile file("/unused");
    file.FromText(text);
    // This value comes after all the damaged lines, so finding it shows that reading went on past
    // them.
    ASSERT_NE(file.Find(Key, "after"), nullptr);
    // Ten characters and the terminator that reading a quoted string adds make eleven bytes.
    EXPECT_EQ(file.Find(Key, "after")->data, std::string("still here\0", 11));
    EXPECT_EQ(file.Find(Key, "wrapped")->data, "\x01\x02\x03\x04");
    EXPECT_EQ(file.Find(Key, "badhex"), nullptr);
    std::string written = file.ToText();
    for (const char* kept : {"\"unclosed=\"x\n", "garbage line !\n", "\"badhex\"=hex:zz,01\n"})
        EXPECT_THAT(written, HasSubstr(kept));
}

TEST(RegistryFileTest, WritingBackIsStableForOddLines)
{
    // Found by fuzzing: trailing carriage returns and a dangling continuation.
    for (const char* text : {"REGEDIT4\n[HKEY_CLASSES_ROOT\\.img]\nodd\r\r\r\n\"n\"=\"v\"\n",
                             "[HKEY_CLASSES_ROOT\\a]\n\"x\"=hex:zz,\\\n\"y\"=\"z\"\n\"w\"=hex:01,\\",
                             "[HKEY_CLASSES_ROOT\\a]\n\"v\"=hex:4d,\\\n  =x1\r\r\\\n\r\r"}) {
        RegistryFile file("/unused");
        file.FromText(text);
        std::string written = file.ToText();
        RegistryFile reread("/unused");
        // The first writing may tidy the input, so it isn't compared with the original text. What
        // it wrote, though, must come out unchanged when read and written again.
        reread.FromText(written);
        EXPECT_EQ(reread.ToText(), written) << text;
    }
}

// Googletest builds a new fixture object for each test, and SetUp overwrites the variable, so a
// test doesn't inherit the previous one's folder.
class RegistryTest : public ::testing::Test {
protected:
    test::TempDir home;
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); }
};

TEST_F(RegistryTest, ReadsCheckTheTypeAndWritesReachTheFile)
{
    Registry key(RegistryRoot::CurrentUser);
    ASSERT_TRUE(key.OpenKey("\\SOFTWARE\\Dunvik\\Dunvik\\", true));
    // -1 is stored as the unsigned pattern ffffffff and has to come back signed.
    key.WriteInteger("n", -1);
    key.WriteString("s", "texte");
    key.WriteString("long", "12345");
    key.WriteString("one", "1");
    key.CloseKey();
    EXPECT_THAT(test::ReadAll(home / "Dunvik/HKEY_CURRENT_USER.reg"), HasSubstr("\"n\"=dword:ffffffff"));

    Registry again(RegistryRoot::CurrentUser);
    ASSERT_TRUE(again.OpenKey("\\software\\dunvik\\DUNVIK\\", false));  // names ignore case
    EXPECT_EQ(again.ReadInteger("n"), -1);
    EXPECT_EQ(again.ReadString("S"), "texte");
    EXPECT_TRUE(again.ValueExists("one"));
    EXPECT_FALSE(again.ValueExists("missing"));
    // Both strings are refused as integers, but differently. "1" takes two bytes with its
    // terminator and fails on its type; "12345" takes six, more than the four of an integer, and
    // fails as unreadable data.
    struct Case {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { again.ReadInteger("one"); }, "Type de données incorrect pour 'one'"},
        {[&] { again.ReadInteger("long"); }, "Echec à l'obtention des données pour 'long'"},
        {[&] { again.ReadString("n"); }, "Type de données incorrect pour 'n'"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            // Reached only when the read did not throw; the loop then goes on to the next case.
            ADD_FAILURE() << c.message;
        } catch (const RegistryError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(RegistryTest, AReadOnlyFolderClosesTheKeyAndWritesFail)
{
    std::filesystem::create_directory(home / "Dunvik");
    // Without write permission on the folder no file can be created in it. Root is not bound by
    // such bits, so the test needs an ordinary user.
    test::SetMode(home / "Dunvik", 0555);
    Registry key(RegistryRoot::CurrentUser);
    EXPECT_FALSE(key.OpenKey("\\SOFTWARE\\Dunvik\\Dunvik\\", true));
    // After the failed opening a query answers false, whereas a write throws.
    EXPECT_FALSE(key.ValueExists("x"));
    try {
        key.WriteString("", "v");
        ADD_FAILURE();
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Echec à la définition des données pour ''");
    }

    // A key that cannot be deleted is passed over without a word, and stays as it was.
    test::SetMode(home / "Dunvik", 0755);
    ASSERT_TRUE(key.OpenKey("\\SOFTWARE\\Dunvik\\Dunvik\\", true));
    key.WriteString("kept", "v");
    // The value is written before the folder is locked, so the deletion has something to remove
    // but cannot put its result on disk.
    test::SetMode(home / "Dunvik", 0555);
    EXPECT_NO_THROW(key.DeleteKey("\\SOFTWARE\\"));
    test::SetMode(home / "Dunvik", 0755);
    // Opening without creation proves that the key itself survived, not that a new one took its
    // place.
    ASSERT_TRUE(key.OpenKey("\\SOFTWARE\\Dunvik\\Dunvik\\", false));
    EXPECT_EQ(key.ReadString("kept"), "v");
}

TEST_F(RegistryTest, DeletingAKeyTakesEverythingBelowIt)
{
    Registry classes(RegistryRoot::ClassesRoot);
    // "\\.imgx\\" shares its first letters with "\\.img\\" but is a sibling. Deletion must
    // therefore compare whole path parts, not mere prefixes.
    for (const char* path :
         {"\\.img\\", "\\.img\\OpenWithProgids\\", "\\.imgx\\", "\\GTA3.ImageArchive\\shell\\Open\\"}) {
        classes.OpenKey(path, true);
        classes.WriteString("", "v");
    }
    classes.DeleteKey("\\.img\\");
    // Deleting a key that doesn't exist must pass quietly; an exception here would fail the test.
    classes.DeleteKey("\\missing\\");
    EXPECT_FALSE(classes.OpenKey("\\.img\\", false));
    EXPECT_FALSE(classes.OpenKey("\\.img\\OpenWithProgids\\", false));
    EXPECT_TRUE(classes.OpenKey("\\.imgx\\", false));
    EXPECT_TRUE(classes.OpenKey("\\GTA3.ImageArchive\\shell\\Open\\", false));
}

}  // namespace
}  // namespace dunvik
