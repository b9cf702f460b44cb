#include "archive/checksum.h"
#include "archive/recovery.h"
#include "support/editor_fixture.h"
#include "support/process.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using test::ArchiveBuilder;
using test::ReadAll;
using test::WriteAll;

const char* const Repaired = "Archive réparée après une interruption.";

// Entry A lies after entry B, so a rebuild moves both; every entry has bytes of its own.
class RecoveryTest : public test::EditorTest {
protected:
    ArchiveBuilder old;
    std::vector<TDirEntry> rebuiltDir;
    std::string rebuiltImg;

    void SetUp() override
    {
        old.img = test::Pattern(5 * 2048, 7);
        old.Record("A", 3, 2).Record("B", 0, 1).Record("C", 1, 1);
        rebuiltDir = {test::MakeEntry("A", 0, 2), test::MakeEntry("B", 2, 1), test::MakeEntry("C", 3, 1)};
        rebuiltImg = old.img.substr(3 * 2048, 2 * 2048) + old.img.substr(0, 2048) + old.img.substr(2048, 2048);
    }

    std::vector<std::string> FolderContents() const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Each entry's bytes, read through the directory as the next command would.
    std::vector<std::string> EntryBytes(const std::string& img, const std::vector<TDirEntry>& entries) const
    {
        std::vector<std::string> bytes;
        for (const TDirEntry& entry : entries)
            bytes.push_back(
                img.substr(static_cast<std::size_t>(entry.Offset) * 2048, static_cast<std::size_t>(entry.Size) * 2048));
        return bytes;
    }
};

TEST_F(RecoveryTest, WhatAnInterruptedCommandLeftIsFinishedOrUndoneAtOpen)
{
    // A rebuild of the old pair committed by the program's own steps, its new files under their new
    // names; `inPlace` of them then renamed as the finishing rebuild would.
    auto commitRebuild = [&](const WorkFiles& work, const std::string& img, int inPlace) {
        {
            WriterLock lock;
            File data = CreateNewDataFile(work, img, lock);
            data.Write(rebuiltImg.data(), rebuiltImg.size());
            data.Flush();
            data.Close();
            CommitRebuild(work, dir / "test.dir", rebuiltDir, lock);
        }
        if (inPlace >= 1)
            ReplaceFile(work.newImg, img);
        if (inPlace >= 2)
            ReplaceFile(work.newDir, dir / "test.dir");
    };
    struct Case {
        const char* label;
        std::function<void(const WorkFiles&, const std::string& img)> interrupt;
        bool rebuilt;  // the new pair, rather than the old one
    } cases[] = {
        {"rebuild stopped while writing its new files",
         [&](const WorkFiles& work, const std::string&) {
             WriteAll(work.newImg, rebuiltImg.substr(0, 3000));
             WriteAll(work.newDir, "half a record");
         },
         false},
        {"rebuild stopped while writing its manifest",
         [&](const WorkFiles& work, const std::string& img) {
             commitRebuild(work, img, 0);
             ReplaceFile(work.manifest, work.newManifest);
         },
         false},
        {"rebuild committed, nothing in place yet",
         [&](const WorkFiles& work, const std::string& img) { commitRebuild(work, img, 0); }, true},
        {"rebuild committed, data file in place",
         [&](const WorkFiles& work, const std::string& img) { commitRebuild(work, img, 1); }, true},
        {"rebuild committed, both in place, manifest left",
         [&](const WorkFiles& work, const std::string& img) { commitRebuild(work, img, 2); }, true},
        {"replace stopped while overwriting",
         [&](const WorkFiles& work, const std::string& img) {
             File data = File::OpenReadWrite(img);
             WriteUndoRecord(work, data, old.entries[0], 3 * 2048, 2 * 2048);
             data.Seek(3 * 2048);
             data.Write(std::string(2500, '\0').data(), 2500);
         },
         false},
        {"replace stopped while writing its undo record",
         [&](const WorkFiles& work, const std::string&) { WriteAll(work.newUndo, "DVKUNDO2 cut short"); }, false},
        {"add or delete stopped while writing the new directory",
         [&](const WorkFiles& work, const std::string&) { WriteAll(work.newDir, std::string(40, 'x')); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = old.Write(dir.path());
        // Files that are not the program's own for this archive stay whatever happens.
        for (const char* other : {"TMPI42", ".test.img.dunvik-other", ".test.dir.a1B2c3", ".autre.img.dunvik-undo"})
            WriteAll(dir / other, other);
        WorkFiles work(img);
        c.interrupt(work, img);
        std::vector<std::string> leftovers = FindInterruptedWork(img, dir / "test.dir");
        EXPECT_FALSE(leftovers.empty());
        std::vector<std::string> before = FolderContents();
        EXPECT_EQ(FindInterruptedWork(img, dir / "test.dir"), leftovers);
        EXPECT_EQ(FolderContents(), before);  // looking changes nothing

        ui.ClearRecords();
        editor.DoOpenArchive(img);
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée.", Repaired));
        std::vector<TDirEntry> expected = c.rebuilt ? rebuiltDir : old.entries;
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(expected));
        EXPECT_EQ(ReadAll(img), c.rebuilt ? rebuiltImg : old.img);
        EXPECT_EQ(EntryBytes(ReadAll(img), expected), EntryBytes(old.img, old.entries));
        EXPECT_THAT(FolderContents(),
                    UnorderedElementsAreArray({"test.img", "test.dir", "TMPI42", ".test.img.dunvik-other",
                                               ".test.dir.a1B2c3", ".autre.img.dunvik-undo"}));
        EXPECT_TRUE(FindInterruptedWork(img, dir / "test.dir").empty());

        ui.ClearRecords();
        editor.DoOpenArchive(img);  // said once
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée."));
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(entry.path());
    }
}

// An undo record as a replace writes it, with fields of the test's choosing and a checksum that
// matches them, so that only the checks of the fields can refuse it.
std::string UndoRecordBytes(std::int64_t position, std::int64_t length, std::int64_t imgSize, const TDirEntry& entry,
                            const std::string& saved)
{
    std::string record = "DVKUNDO2";
    for (std::int64_t field : {position, length, imgSize})
        record.append(reinterpret_cast<const char*>(&field), sizeof field);
    record.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    record.append(8, '\0');
    Checksum sum;
    sum.Add(record.data(), record.size());
    sum.Add(saved.data(), saved.size());
    std::uint64_t value = sum.Value();
    record.replace(record.size() - 8, 8, reinterpret_cast<const char*>(&value), 8);
    return record + saved;
}

// An undo record that is whole but not made for the archive as it is now (placed by hand, by another
// program, or brought back by a power cut after later commands) must not grow, shrink or write the
// data file anywhere; the open names it.
TEST_F(RecoveryTest, AnUndoRecordNoReplaceCouldHaveWrittenIsLeftAlone)
{
    constexpr std::int64_t Limit = std::int64_t{1} << 31;
    const TDirEntry a = test::MakeEntry("A", 3, 2);
    struct Case {
        const char* label;
        std::int64_t position, length, imgSize;
        TDirEntry entry;
    } cases[] = {
        {"far past 2 GiB", std::int64_t{1} << 40, 10, std::int64_t{1} << 41, a},
        {"across 2 GiB", Limit - 5, 10, Limit + 100, a},
        {"inside 2 GiB, far past the data file", 1536 << 20, 10, Limit - 1, a},
        {"data file larger than it is", 3 * 2048, 10, 1 << 30, a},
        {"negative position", -2048, 10, 5 * 2048, a},
        {"position and length overflowing", INT64_MAX - 5, 10, std::int64_t{1} << 40, a},
        {"an entry the directory does not hold", 3 * 2048, 10, 5 * 2048, test::MakeEntry("A2", 3, 2)},
        {"a place that is not its entry's", 4 * 2048, 10, 5 * 2048, a},
        {"a data file that grew since, with an entry there", 2048, 10, 2 * 2048, test::MakeEntry("C", 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = Open(old);
        WorkFiles work(img);
        WriteAll(work.undo,
                 UndoRecordBytes(c.position, c.length, c.imgSize, c.entry,
                                 std::string(static_cast<std::size_t>(std::max<std::int64_t>(c.length, 0)), 'X')));
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_TRUE(editor.Archive.Loaded);
        EXPECT_THAT(ui.statuses, Not(Contains(Repaired)));  // nothing was
        EXPECT_TRUE(ReadAll(img) == old.img);
        std::filesystem::remove(work.undo);
    }
}

// A replace of an entry past the data file's end grew the file and saved no bytes: its record is
// just its header, and playing it back puts the file back to its old size.
TEST_F(RecoveryTest, AnUndoRecordOfAReplaceThatGrewTheDataFilePutsItsSizeBack)
{
    old.Record("D", 5, 1);
    std::string img = Open(old);
    WorkFiles work(img);
    {
        File data = File::OpenReadWrite(img);
        WriteUndoRecord(work, data, old.entries.back(), 5 * 2048, 2048);
        data.Seek(5 * 2048);
        data.Write(std::string(2048, 'n').data(), 2048);
    }
    EXPECT_EQ(std::filesystem::file_size(work.undo), 72u);
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    EXPECT_THAT(ui.statuses, Contains(Repaired));
    EXPECT_EQ(ReadAll(img), old.img);
    EXPECT_TRUE(FindInterruptedWork(img, dir / "test.dir").empty());
}

// Links named like the program's own files, pointing out of the folder: the archive's two files
// must stay regular files in place, and nothing outside is touched.
TEST_F(RecoveryTest, LinksNamedLikeTheProgramsOwnFilesAreNeverPutInPlace)
{
    std::string img = Open(old);
    WorkFiles work(img);
    test::TempDir outside;
    WriteAll(outside / "victim.img", "outside");
    WriteAll(outside / "victim.dir", test::DirBytes(rebuiltDir));
    std::filesystem::create_symlink(outside / "victim.img", work.newImg);
    std::filesystem::create_symlink(outside / "victim.dir", work.manifest);
    std::filesystem::create_symlink(outside / "victim.img", work.undo);
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    EXPECT_TRUE(editor.Archive.Loaded);
    for (const std::string& own : {img, std::string(dir / "test.dir")})
        EXPECT_FALSE(std::filesystem::is_symlink(own)) << own;
    EXPECT_EQ(ReadAll(img), old.img);
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
    EXPECT_EQ(ReadAll(outside / "victim.img"), "outside");
    EXPECT_TRUE(FindInterruptedWork(img, dir / "test.dir").empty());
}

TEST_F(RecoveryTest, AManifestNoRebuildCouldHaveWrittenNeverReplacesTheDirectory)
{
    std::string img = Open(old);
    WorkFiles work(img);
    WriteAll(work.newDir, test::DirBytes(rebuiltDir));
    WriteAll(work.manifest, "junk!");
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
    EXPECT_EQ(ReadAll(img), old.img);
}

TEST_F(RecoveryTest, TheLeftoversOfACommandStillAtWorkAreLeftAlone)
{
    std::string img = old.Write(dir.path());
    WorkFiles work(img);
    WriteAll(work.newImg, "being written");
    {
        test::ExclusiveLockHolder writer(dir / "test.dir");
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
    }
    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre("Erreur E/S 11."));
    EXPECT_FALSE(editor.Archive.Loaded);
    EXPECT_EQ(ReadAll(work.newImg), "being written");
}

// The window read the archive, then a replace of another process died: the window's next command
// must not build on the torn entry nor overwrite the undo record; the reload plays it back first.
TEST_F(RecoveryTest, ACommandOnAnArchiveWithLeftoversRepairsAndReloadsFirst)
{
    std::string img = Open(old);
    WorkFiles work(img);
    {
        File data = File::OpenReadWrite(img);
        WriteUndoRecord(work, data, old.entries[0], 3 * 2048, 2 * 2048);
        data.Seek(3 * 2048);
        data.Write(std::string(100, '\0').data(), 100);
    }
    test::WriteAll(dir / "new.bin", "new");
    SelectOnly({1});
    ui.fileChoices.push_back({dir / "new.bin"});
    editor.ReplaceFile();
    EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée.", Repaired));
    EXPECT_THAT(ui.errors, ElementsAre("L'archive a été modifiée par un autre programme. Elle a été rechargée ; "
                                       "rien n'a été changé."));
    EXPECT_EQ(ReadAll(img), old.img);
    EXPECT_TRUE(FindInterruptedWork(img, dir / "test.dir").empty());
}

}  // namespace
}  // namespace dunvik
