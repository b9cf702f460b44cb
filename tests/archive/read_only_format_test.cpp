#include "archive/archive.h"
#include "archive/recovery.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using test::TempDir;

// A form that this program only reads, written with the reading methods alone: one file whose first
// sector holds a 32-bit count and the 32-byte records, the entries' data in the sectors after it.
class SectorDirectoryFormat final : public ArchiveFormat {
public:
    explicit SectorDirectoryFormat(std::string imgPath) : imgPath_(std::move(imgPath)) {}

    const std::string& DataFile() const override { return imgPath_; }
    std::vector<std::string> OwnFiles() const override { return {imgPath_}; }
    const std::string& DirectoryFile() const override { return imgPath_; }
    std::vector<TDirEntry> ReadDirectory() override { return ReadRecords(); }
    bool DirectoryIsUnchanged(const std::vector<TDirEntry>& entries) const override
    {
        std::vector<TDirEntry> onDisk = ReadRecords();
        return onDisk.size() == entries.size() &&
               std::memcmp(onDisk.data(), entries.data(), entries.size() * sizeof(TDirEntry)) == 0;
    }
    std::vector<Finding> LayoutFindings() const override { return {}; }
    std::int32_t FirstDataSector(std::size_t) const override { return 1; }

private:
    std::vector<TDirEntry> ReadRecords() const
    {
        File file = File::OpenRead(imgPath_);
        std::int32_t count = 0;
        file.ReadExact(&count, sizeof count);
        std::vector<TDirEntry> records(static_cast<std::size_t>(count));
        file.ReadExact(records.data(), records.size() * sizeof(TDirEntry));
        return records;
    }

    std::string imgPath_;
};

TDirEntry Record(std::int32_t offset, std::int32_t size, std::string_view name)
{
    TDirEntry entry{offset, size, {}};
    SetEntryName(entry, name);
    return entry;
}

class ReadOnlyFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TDirEntry> records = {Record(1, 1, "a.dff"), Record(2, 2, "b.txd")};
        std::string bytes(SectorSize, '\0');
        auto count = static_cast<std::int32_t>(records.size());
        std::memcpy(bytes.data(), &count, sizeof count);
        std::memcpy(bytes.data() + sizeof count, records.data(), records.size() * sizeof(TDirEntry));
        bytes += std::string(SectorSize, 'a') + std::string(2 * SectorSize, 'b');
        test::WriteAll(img, bytes);
        test::WriteAll(dir / "mod.dff", "mod");
    }

    Archive Open() { return Archive::Open(std::make_unique<SectorDirectoryFormat>(img)); }

    TempDir dir;
    std::string img = dir / "read-only.img";
};

TEST_F(ReadOnlyFormatTest, IsListedExtractedAndCheckedThroughTheService)
{
    Archive archive = Open();
    ASSERT_EQ(archive.Count(), 2);
    EXPECT_EQ(EntryName(archive.Entry(1)), "b.txd");
    EXPECT_EQ(archive.EntriesNamed("A.DFF"), std::vector<std::int32_t>{0});
    EXPECT_TRUE(archive.Check().empty());

    NoProgress progress;
    archive.Extract({0, 1}, dir / "", progress);
    EXPECT_EQ(test::ReadAll(dir / "a.dff"), std::string(SectorSize, 'a'));
    EXPECT_EQ(test::ReadAll(dir / "b.txd"), std::string(2 * SectorSize, 'b'));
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
        {"create",
         [&] {
             CreateArchive(dir / "new.img", {"read-only", nullptr, nullptr, nullptr});
         }},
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
