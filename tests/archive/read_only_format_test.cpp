#include "archive/archive.h"
#include "archive/recovery.h"
#include "archive/text.h"
#include "platform/ascii.h"
#include "support/byte_directory_format.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstring>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using test::TempDir;

// The entry model carries what the sector forms cannot: names longer than 24 bytes, offsets and
// sizes in bytes.
const std::string LongName = "a-model-named-past-24-byte.dff";  // 30 bytes

class ReadOnlyFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write({test::MakeByteRecord(First(), 3, "a.txd"), test::MakeByteRecord(First() + 3, 5000, LongName)},
              std::string(3, 'a') + std::string(5000, 'b'));
        test::WriteAll(dir / "mod.dff", "mod");
    }

    static std::int64_t First() { return test::ByteDirectoryFormat::DataStart(2); }
    void Write(const std::vector<test::ByteRecord>& records, const std::string& data)
    {
        test::WriteAll(img, test::ByteDirectoryFormat::Bytes(records, data));
    }
    Archive Open() { return Archive::Open(std::make_unique<test::ByteDirectoryFormat>(img)); }

    TempDir dir;
    std::string img = dir / "read-only.img";
};

TEST_F(ReadOnlyFormatTest, IsListedExtractedAndCheckedThroughTheService)
{
    Archive archive = Open();
    ASSERT_EQ(archive.Count(), 2);
    EXPECT_EQ(archive.Entry(1).Name(), LongName);
    EXPECT_EQ(archive.EntriesNamed(AsciiUpperText(LongName)), std::vector<std::int32_t>{1});
    EXPECT_EQ(archive.Entry(1).start, First() + 3);
    EXPECT_EQ(archive.Entry(1).length, 5000);
    // The list row: the exact byte offset, the size in KiB rounded up.
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08llX", static_cast<unsigned long long>(First() + 3));
    EXPECT_EQ(RowText(1, archive.Entry(1)), "1%" + LongName + "?" + offset + "/5 ko");
    EXPECT_EQ(StoredSize(archive.Entry(1), archive.Form()), 5000);
    EXPECT_TRUE(archive.Check().empty());

    NoProgress progress;
    archive.Extract({0, 1}, dir / "", progress);
    EXPECT_EQ(test::ReadAll(dir / "a.txd"), "aaa");
    EXPECT_EQ(test::ReadAll(dir / LongName), std::string(5000, 'b'));
}

// Told in bytes: an entry one byte past the end, and bytes that no entry names.
TEST_F(ReadOnlyFormatTest, ItsFaultsAreToldToTheByte)
{
    Write({test::MakeByteRecord(First(), 3, "a.txd"), test::MakeByteRecord(First() + 4, 5000, LongName)},
          std::string(3, 'a') + std::string(5000, 'b'));
    Archive archive = Open();
    std::vector<std::string> texts;
    for (const Finding& finding : archive.Check())
        texts.push_back(finding.text);
    std::int64_t size = First() + 5003;
    EXPECT_THAT(texts, ::testing::ElementsAre("L'entrée #1 '" + LongName + "' dépasse la fin du fichier IMG (octets " +
                                                  std::to_string(First() + 4) + " à " + std::to_string(First() + 5004) +
                                                  ", le fichier en compte " + std::to_string(size) + ").",
                                              "Le fichier IMG contient 1 Kio qu'aucune entrée ne nomme ; une "
                                              "reconstruction les récupérerait."));
    NoProgress progress;
    std::optional<ArchiveError> refusal = test::RefusalOf([&] { archive.Extract({1}, dir / "", progress); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(std::string(refusal->what()), "L'entrée #1 '" + LongName + "' dépasse la fin du fichier IMG.");
    EXPECT_FALSE(StatusOfName(dir / LongName).exists);
}

TEST_F(ReadOnlyFormatTest, EveryChangeIsRefusedAndNothingIsWritten)
{
    std::string before = test::ReadAll(img);
    Archive archive = Open();
    NoProgress progress;
    struct Change {
        const char* name;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"add", [&] { archive.Add({dir / "mod.dff"}, progress); }},
        {"replace", [&] { archive.Replace(0, dir / "mod.dff"); }},
        {"rename", [&] { archive.Rename(0, "c.dff"); }},
        {"delete", [&] { archive.Delete({0}, progress); }},
        {"rebuild", [&] { archive.Rebuild(progress); }},
        {"import", [&] { archive.Import(archive.PlanImport({dir / "mod.dff"}), progress); }},
        {"create", [&] { CreateArchive(dir / "new.img", test::ByteFormRow()); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::optional<ArchiveError> refusal = test::RefusalOf(change.run);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), ArchiveError::Kind::Refused);
        EXPECT_STREQ(refusal->what(), "Cette forme d'archive ne peut qu'être lue.");
    }
    EXPECT_EQ(test::ReadAll(img), before);
    EXPECT_EQ(Open().Count(), 2);
    EXPECT_FALSE(StatusOfName(dir / "new.img").exists);
}

// No protocol writes work files beside such an archive, so none may be played back: one found there
// is named, and left where it is.
TEST_F(ReadOnlyFormatTest, AWorkFileBesideItIsNamedNeverPlayedBack)
{
    std::string undo = WorkFiles(img).undo;
    test::WriteAll(undo, std::string(SectorSize, 'u'));
    Archive archive = Open();
    EXPECT_FALSE(archive.Repaired());
    EXPECT_THAT(archive.LeftoverNotices(), ::testing::ElementsAre(UnusableLeftoverText(undo)));
    EXPECT_EQ(test::ReadAll(undo), std::string(SectorSize, 'u'));
    EXPECT_EQ(archive.Count(), 2);
}

}  // namespace
}  // namespace dunvik
