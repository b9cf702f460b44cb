#include "archive/check.h"
#include "archive/checksum.h"
#include "archive/former_checksum.h"
#include "archive/recovery.h"
#include "archive/text.h"
#include "archive/two_file_format.h"
#include "archive/undo_journal.h"
#include "archive/ver2_format.h"
#include "platform/io_error.h"
#include "platform/xxh3.h"
#include "support/editor_fixture.h"
#include "support/process.h"
#include "support/undo_record.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using test::ArchiveBuilder;
using test::ReadAll;
using test::SetMode;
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

    // A rebuild of the pair whose data file is `img` committed by the program's own steps, its new
    // files under their new names.
    void CommitRebuild(const std::string& img) const
    {
        WorkFiles work(img);
        WriterLock lock;
        File data = CreateWorkFile(work.newImg, img, lock);
        data.Write(rebuiltImg.data(), rebuiltImg.size());
        data.Flush();
        data.Close();
        Checksum sum;
        sum.Add(rebuiltImg.data(), rebuiltImg.size());
        two_file::PrepareRebuildCommit(work, FormatOf(img)->Changes()->Stamp(), DirPathFor(img),
                                       FromRecords(rebuiltDir, OffsetField::Signed),
                                       {static_cast<std::int64_t>(rebuiltImg.size()), sum.Value()}, lock);
        two_file::CommitRebuild(work);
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

// A work file is summed in whatever chunks its writer and its reader read it: the sum is the same,
// and tells apart the changes a power cut or another program makes to its bytes.
TEST(ChecksumTest, IsTheSameInAnyChunksAndTellsApartMovedCutOrZeroedBytes)
{
    std::string bytes = test::Pattern(2000, 7);
    auto whole = [](const std::string& data) {
        Checksum sum;
        sum.Add(data.data(), data.size());
        return sum.Value();
    };
    for (std::size_t first : {8u, 24u, 40u, 96u, 992u}) {
        SCOPED_TRACE(first);
        Checksum chunked;
        chunked.Add(bytes.data(), first);
        chunked.Add(bytes.data() + first, 16);
        chunked.Add(bytes.data() + first + 16, bytes.size() - first - 16);
        EXPECT_EQ(chunked.Value(), whole(bytes));
    }
    std::string swapped = bytes;
    std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 32);
    std::string zeroed = bytes;
    std::fill(zeroed.begin() + 512, zeroed.begin() + 520, '\0');
    for (const std::string& other : {swapped, zeroed, bytes.substr(0, 1992), bytes + std::string(8, '\0')})
        EXPECT_NE(whole(other), whole(bytes));
}

TEST_F(RecoveryTest, WhatAnInterruptedCommandLeftIsFinishedOrUndoneAtOpen)
{
    // A rebuild of the old pair committed by the program's own steps, its new files under their new
    // names; `inPlace` of them then renamed as the finishing rebuild would.
    auto commitRebuild = [&](const WorkFiles& work, const std::string& img, int inPlace) {
        CommitRebuild(img);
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
         [&](const WorkFiles&, const std::string& img) {
             test::LeaveUndoRecord(img, old.entries[0], 3 * 2048, 2 * 2048);
             File data = File::OpenReadWrite(img);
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
        std::vector<std::string> leftovers = WorkFiles(img).Present();
        EXPECT_FALSE(leftovers.empty());
        std::vector<std::string> before = FolderContents();
        EXPECT_EQ(WorkFiles(img).Present(), leftovers);
        EXPECT_TRUE(FormatOf(img)->UnusableLeftovers().empty());
        EXPECT_EQ(FolderContents(), before);  // looking changes nothing

        ui.ClearRecords();
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée.", Repaired));
        std::vector<TDirEntry> expected = c.rebuilt ? rebuiltDir : old.entries;
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(expected));
        EXPECT_EQ(ReadAll(img), c.rebuilt ? rebuiltImg : old.img);
        EXPECT_EQ(EntryBytes(ReadAll(img), expected), EntryBytes(old.img, old.entries));
        EXPECT_THAT(FolderContents(),
                    UnorderedElementsAreArray({"test.img", "test.dir", "TMPI42", ".test.img.dunvik-other",
                                               ".test.dir.a1B2c3", ".autre.img.dunvik-undo"}));
        EXPECT_TRUE(WorkFiles(img).Present().empty());

        ui.ClearRecords();
        ui.RunCommand([&] { editor.DoOpenArchive(img); });  // said once
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée."));
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(entry.path());
    }
}

// The manifest of a committed rebuild as an earlier version wrote it: marked DVKPAIR3, every sum the
// former checksum.
std::string FormerManifest(const std::string& img, const std::string& newImg, const std::string& newDir)
{
    auto sum = [](const std::string& bytes) {
        FormerChecksum former;
        former.Add(bytes.data(), bytes.size());
        return former.Value();
    };
    struct {
        char magic[8] = {'D', 'V', 'K', 'P', 'A', 'I', 'R', '3'};
        ArchiveStamp stamp;
        std::int64_t imgLength, imgChecksum, dirLength, dirChecksum, checksum = 0;
    } manifest;
    static_assert(sizeof manifest == 64);
    manifest.stamp = StampFor(TwoFileFormat::Form, img, ChecksumKind::Former);
    manifest.imgLength = static_cast<std::int64_t>(newImg.size());
    manifest.imgChecksum = static_cast<std::int64_t>(sum(newImg));
    manifest.dirLength = static_cast<std::int64_t>(newDir.size());
    manifest.dirChecksum = static_cast<std::int64_t>(sum(newDir));
    std::string bytes(reinterpret_cast<const char*>(&manifest), sizeof manifest);
    manifest.checksum = static_cast<std::int64_t>(sum(bytes.substr(0, 56)));
    return std::string(reinterpret_cast<const char*>(&manifest), sizeof manifest);
}

// A program updated while one of its commands was interrupted finds the work files of the version
// before, summed by the former checksum: they are still finished or undone, never refused.
TEST_F(RecoveryTest, WorkFilesAnEarlierVersionLeftAreStillFinishedOrUndone)
{
    struct Case {
        const char* label;
        std::function<void(const WorkFiles&, const std::string& img)> interrupt;
        bool rebuilt;
    } cases[] = {
        {"replace stopped while overwriting",
         [&](const WorkFiles&, const std::string& img) {
             test::LeaveUndoRecord(img, old.entries[0], 3 * 2048, 2 * 2048, {}, ChecksumKind::Former);
             File data = File::OpenReadWrite(img);
             data.Seek(3 * 2048);
             data.Write(std::string(2500, '\0').data(), 2500);
         },
         false},
        {"rebuild committed, nothing in place yet",
         [&](const WorkFiles& work, const std::string& img) {
             WriteAll(work.newImg, rebuiltImg);
             WriteAll(work.newDir, test::DirBytes(rebuiltDir));
             WriteAll(work.manifest, FormerManifest(img, rebuiltImg, test::DirBytes(rebuiltDir)));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = old.Write(dir.path());
        c.interrupt(WorkFiles(img), img);
        EXPECT_TRUE(FormatOf(img)->UnusableLeftovers().empty());
        ui.ClearRecords();
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée.", Repaired));
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(c.rebuilt ? rebuiltDir : old.entries));
        EXPECT_EQ(ReadAll(img), c.rebuilt ? rebuiltImg : old.img);
        EXPECT_TRUE(WorkFiles(img).Present().empty());
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(entry.path());
    }
}

// A rebuild's manifest is marked anew and sums the new files by XXH3, as libxxhash computes it.
TEST_F(RecoveryTest, ARebuildsManifestSumsTheNewFilesByXxh3)
{
    std::string img = old.Write(dir.path());
    CommitRebuild(img);
    std::string manifest = ReadAll(WorkFiles(img).manifest);
    ASSERT_EQ(manifest.size(), 64u);
    EXPECT_EQ(manifest.substr(0, 8), "DVKPAIR4");
    std::uint64_t dirChecksum;
    std::memcpy(&dirChecksum, manifest.data() + 48, sizeof dirChecksum);
    EXPECT_EQ(dirChecksum, Xxh3::Of(test::DirBytes(rebuiltDir)));
    std::uint64_t checksum;
    std::memcpy(&checksum, manifest.data() + 56, sizeof checksum);
    EXPECT_EQ(checksum, Xxh3::Of(manifest.data(), 56));
}

// An undo record as the journal writes it, with fields of the test's choosing and a checksum that
// matches them, so that only the checks of the fields can refuse it.
std::string UndoRecordBytes(std::int64_t position, std::int64_t length, std::int64_t imgSize, const TDirEntry& entry,
                            const std::string& saved, ArchiveStamp stamp)
{
    return EncodeUndoRecord({stamp, position, length, imgSize, entry, 0}, saved);
}

// An undo record that is whole but not made for the archive as it is now (placed by hand, by another
// program, or brought back by a power cut after later commands) must not grow, shrink or write the
// data file anywhere; the open names it.
TEST_F(RecoveryTest, AnUndoRecordNoReplaceCouldHaveWrittenIsLeftAlone)
{
    constexpr std::int64_t Limit = std::int64_t{1} << 31;
    const TDirEntry a = test::MakeEntry("A", 3, 2);
    enum class Stamp { Own, OtherForm, OtherArchive };
    struct Case {
        const char* label;
        std::int64_t position, length, imgSize;
        TDirEntry entry;
        Stamp stamp = Stamp::Own;
        bool fits = false;
    } cases[] = {
        // The table's control: the same record with its true fields is played back.
        {"made for this archive as it is", 3 * 2048, 2 * 2048, 5 * 2048, a, Stamp::Own, true},
        {"far past 2 GiB", std::int64_t{1} << 40, 10, std::int64_t{1} << 41, a},
        {"across 2 GiB", Limit - 5, 10, Limit + 100, a},
        {"inside 2 GiB, far past the data file", 1536 << 20, 10, Limit - 1, a},
        {"data file larger than it is", 3 * 2048, 10, 1 << 30, a},
        {"negative position", -2048, 10, 5 * 2048, a},
        {"position and length overflowing", INT64_MAX - 5, 10, std::int64_t{1} << 40, a},
        {"an entry the directory does not hold", 3 * 2048, 10, 5 * 2048, test::MakeEntry("A2", 3, 2)},
        {"a place that is not its entry's", 4 * 2048, 10, 5 * 2048, a},
        {"a data file that grew since, with an entry there", 2048, 10, 2 * 2048, test::MakeEntry("C", 1, 1)},
        {"made for a one-file archive of the same name", 3 * 2048, 2 * 2048, 5 * 2048, a, Stamp::OtherForm},
        {"made for another archive", 3 * 2048, 2 * 2048, 5 * 2048, a, Stamp::OtherArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = Open(old);
        WorkFiles work(img);
        ArchiveStamp stamp = c.stamp == Stamp::OtherForm      ? StampFor(Ver2Format::Form, img)
                             : c.stamp == Stamp::OtherArchive ? StampFor(TwoFileFormat::Form, dir / "other.img")
                                                              : StampFor(TwoFileFormat::Form, img);
        std::string saved =
            c.fits || c.stamp != Stamp::Own
                ? old.img.substr(static_cast<std::size_t>(c.position), static_cast<std::size_t>(c.length))
                : std::string(static_cast<std::size_t>(std::max<std::int64_t>(c.length, 0)), 'X');
        WriteAll(work.undo, UndoRecordBytes(c.position, c.length, c.imgSize, c.entry, saved, stamp));
        // What is in the way of the record, were it played back.
        File::OpenReadWrite(img).Write(std::string(4, 'W').data(), 4);
        std::string torn = ReadAll(img);
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_TRUE(editor.Loaded());
        if (c.fits) {
            EXPECT_THAT(ui.statuses, Contains(Repaired));
            EXPECT_FALSE(std::filesystem::exists(work.undo));
            continue;
        }
        EXPECT_THAT(ui.statuses, Not(Contains(Repaired)));  // nothing was
        EXPECT_THAT(ui.statuses, Contains(UnusableLeftoverText(work.undo)));
        EXPECT_TRUE(ReadAll(img) == torn);
        std::filesystem::remove(work.undo);
    }
}

// An add killed after appending to an empty data file: the open cuts the unnamed bytes back to the
// length the add recorded, whatever an empty entry's offset points at.
TEST_F(RecoveryTest, AKilledAddsDataAreCutBackToTheLengthItRecorded)
{
    ArchiveBuilder empty;
    empty.Record("none.dat", 100, 0);
    std::string img = empty.Write(dir.path());
    {
        DataLengthRecord record(WorkFiles(img), FormatOf(img)->Changes()->Stamp(), 0);
        WriteAll(img, std::string(10000, 'u'));
        std::filesystem::copy_file(WorkFiles(img).dataLength, dir / "kept");
    }
    std::filesystem::rename(dir / "kept", WorkFiles(img).dataLength);
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    EXPECT_THAT(ui.statuses, Contains(Repaired));
    EXPECT_EQ(ReadAll(img), "");
    EXPECT_TRUE(WorkFiles(img).Present().empty());
}

// A replace of an entry past the data file's end grew the file and saved no bytes: its record is
// just its header, and playing it back puts the file back to its old size.
TEST_F(RecoveryTest, AnUndoRecordOfAReplaceThatGrewTheDataFilePutsItsSizeBack)
{
    old.Record("D", 5, 1);
    std::string img = Open(old);
    WorkFiles work(img);
    {
        test::LeaveUndoRecord(img, old.entries.back(), 5 * 2048, 2048);
        File data = File::OpenReadWrite(img);
        data.Seek(5 * 2048);
        data.Write(std::string(2048, 'n').data(), 2048);
    }
    EXPECT_EQ(std::filesystem::file_size(work.undo), static_cast<std::uintmax_t>(UndoHeaderSize));
    ui.RunCommand([&] { editor.DoOpenArchive(img); });
    EXPECT_THAT(ui.statuses, Contains(Repaired));
    EXPECT_EQ(ReadAll(img), old.img);
    EXPECT_TRUE(WorkFiles(img).Present().empty());
}

// Files under the program's own names that recovery cannot use: the open keeps the old pair and names
// them, the check names them with the same words, and a changing command refuses with them, the
// archive and the files untouched.
TEST_F(RecoveryTest, WorkFilesRecoveryCannotUseAreNamedAndLeftAlone)
{
    test::TempDir outside;
    auto realUndoRecord = [&](const WorkFiles&, const std::string& img) {
        test::LeaveUndoRecord(img, old.entries[0], 3 * 2048, 2 * 2048);
        File data = File::OpenReadWrite(img);
        data.Seek(3 * 2048);
        data.Write("torn", 4);
    };
    auto giveAway = [](const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), 12345, 12345), 0) << "the test changes owners as root";
    };
    struct Case {
        const char* label;
        std::function<std::string(const WorkFiles&, const std::string& img)> plant;  // returns the file planted
        bool tornImg = false;  // the data file holds the torn write of an undo record it cannot use
    } cases[] = {
        {"an empty undo record",
         [](const WorkFiles& w, const std::string&) {
             WriteAll(w.undo, "");
             return w.undo;
         }},
        {"an undo record as long as a header, of zeros",
         [](const WorkFiles& w, const std::string&) {
             WriteAll(w.undo, std::string(static_cast<std::size_t>(UndoHeaderSize), '\0'));
             return w.undo;
         }},
        {"an undo record cut short",
         [&](const WorkFiles& w, const std::string& img) {
             realUndoRecord(w, img);
             std::filesystem::resize_file(w.undo, std::filesystem::file_size(w.undo) - 10);
             return w.undo;
         },
         true},
        {"an undo record of another user in a shared folder",
         [&](const WorkFiles& w, const std::string& img) {
             realUndoRecord(w, img);
             giveAway(w.undo);
             return w.undo;
         },
         true},
        {"a link at the undo record's name",
         [&](const WorkFiles& w, const std::string&) {
             WriteAll(outside / "victim", "outside");
             std::filesystem::create_symlink(outside / "victim", w.undo);
             return w.undo;
         }},
        {"a link at the new data file's name",
         [&](const WorkFiles& w, const std::string&) {
             WriteAll(outside / "victim", "outside");
             std::filesystem::create_symlink(outside / "victim", w.newImg);
             return w.newImg;
         }},
        {"a folder at the new directory's name",
         [](const WorkFiles& w, const std::string&) {
             std::filesystem::create_directory(w.newDir);
             return w.newDir;
         }},
        {"an empty manifest",
         [](const WorkFiles& w, const std::string&) {
             WriteAll(w.manifest, "");
             return w.manifest;
         }},
        {"a manifest whose new data file is cut short",
         [&](const WorkFiles& w, const std::string& img) {
             CommitRebuild(img);
             std::filesystem::resize_file(w.newImg, 2048);
             return w.manifest;
         }},
        {"a manifest without its new data file",
         [&](const WorkFiles& w, const std::string& img) {
             CommitRebuild(img);
             std::filesystem::remove(w.newImg);
             return w.manifest;
         }},
        {"a manifest of another user in a shared folder",
         [&](const WorkFiles& w, const std::string& img) {
             CommitRebuild(img);
             for (const std::string* path : {&w.manifest, &w.newImg, &w.newDir})
                 giveAway(*path);
             return w.manifest;
         }},
    };
    SetMode(dir.path(), 01777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = Open(old);
        std::string imgBefore = ReadAll(img);
        WorkFiles work(img);
        std::string planted = c.plant(work, img);
        std::string imgPlanted = ReadAll(img);
        std::string text = UnusableLeftoverText(planted);

        std::vector<Finding> findings = InterruptedWorkFindings(*FormatOf(img));
        EXPECT_THAT(findings, Contains(::testing::Field(&Finding::text, text)));

        ui.ClearRecords();
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_TRUE(editor.Loaded());
        EXPECT_THAT(ui.statuses, Not(Contains(Repaired)));
        EXPECT_THAT(ui.statuses, Contains(text));
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
        EXPECT_TRUE(ReadAll(img) == (c.tornImg ? imgPlanted : imgBefore));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(planted)));

        ui.ClearRecords();
        SelectOnly({1});
        ui.promptAnswers.push_back("renamed");
        ui.RunCommand([&] { editor.RenameFile(); });
        EXPECT_THAT(ui.errors, ElementsAre(AllOf(HasSubstr(text + "\n\n"), EndsWith("Rien n'a été changé."))));
        // The companion names it once, in its refusal.
        test::ProcessResult refused = test::RunProcess({DUNVIK_CLI, "rename", img, "#1", "renamed"});
        EXPECT_EQ(refused.exitCode, 1);
        std::size_t named = refused.err.find(text);
        EXPECT_NE(named, std::string::npos);
        EXPECT_EQ(refused.err.find(text, named + 1), std::string::npos);
        EXPECT_THAT(refused.err, EndsWith("Rien n'a été changé.\n"));
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
        if (std::filesystem::exists(outside / "victim")) {
            EXPECT_EQ(ReadAll(outside / "victim"), "outside");
        }
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
    }
}

// A link put under a work file's name after the command looked for leftovers (by another user of a
// shared folder): the command fails, and nothing is written through the link.
TEST_F(RecoveryTest, WorkFilesAreNeverWrittenThroughALink)
{
    struct Case {
        const char* label;
        std::function<const std::string&(const WorkFiles&)> name;
        std::function<void(const WorkFiles&, const std::string& img)> write;
    } cases[] = {
        {"undo record", [](const WorkFiles& w) -> const std::string& { return w.newUndo; },
         [&](const WorkFiles& w, const std::string& img) {
             File data = File::OpenReadWrite(img);
             UndoJournal journal(w, FormatOf(img)->Changes()->Stamp(), img, data,
                                 FromRecord(old.entries[0], OffsetField::Signed), 3 * 2048, 2 * 2048, 0);
             journal.Commit();
         }},
        {"new directory", [](const WorkFiles& w) -> const std::string& { return w.newDir; },
         [&](const WorkFiles& w, const std::string&) {
             WriterLock lock;
             two_file::PublishDirectory(w, dir / "test.dir", FromRecords(rebuiltDir, OffsetField::Signed), lock);
         }},
        {"new data file", [](const WorkFiles& w) -> const std::string& { return w.newImg; },
         [&](const WorkFiles& w, const std::string& img) {
             WriterLock lock;
             CreateWorkFile(w.newImg, img, lock).Write("new", 3);
         }},
    };
    test::TempDir outside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = old.Write(dir.path());
        WorkFiles work(img);
        WriteAll(outside / "victim", "outside");
        std::filesystem::create_symlink(outside / "victim", c.name(work));
        EXPECT_THROW(c.write(work, img), IoError);
        EXPECT_EQ(ReadAll(outside / "victim"), "outside");
        EXPECT_TRUE(std::filesystem::is_symlink(c.name(work)));
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
        EXPECT_TRUE(ReadAll(img) == old.img);
        std::filesystem::remove(c.name(work));
    }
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
    EXPECT_THAT(ui.ErrorBoxes(), ElementsAre(ArchiveInUseText));
    EXPECT_FALSE(editor.Loaded());
    EXPECT_EQ(ReadAll(work.newImg), "being written");
}

// The window read the archive, then a replace of another process died: the window's next command
// must not build on the torn entry nor overwrite the undo record; the reload plays it back first.
TEST_F(RecoveryTest, ACommandOnAnArchiveWithLeftoversRepairsAndReloadsFirst)
{
    struct Case {
        const char* label;
        std::function<void()> command;
    } cases[] = {
        {"replace",
         [&] {
             test::WriteAll(dir / "new.bin", "new");
             ui.fileChoices.push_back({dir / "new.bin"});
             ui.RunCommand([&] { editor.ReplaceFile(); });
         }},
        {"extract",
         [&] {
             ui.folderChoices.push_back(dir / "out");
             ui.RunCommand([&] { editor.ExtractFiles(); });
         }},
    };
    std::filesystem::create_directory(dir / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string img = Open(old);
        WorkFiles work(img);
        {
            test::LeaveUndoRecord(img, old.entries[0], 3 * 2048, 2 * 2048);
            File data = File::OpenReadWrite(img);
            data.Seek(3 * 2048);
            data.Write(std::string(100, '\0').data(), 100);
        }
        SelectOnly({0});
        ui.RunCommand(c.command);
        EXPECT_THAT(ui.statuses, ElementsAre("Archive fermée.", "Archive chargée.", Repaired));
        EXPECT_THAT(ui.errors, ElementsAre("Une commande interrompue avait laissé l'archive à réparer : elle a été "
                                           "réparée et rechargée ; la commande n'a rien fait."));
        EXPECT_TRUE(ReadAll(img) == old.img);
        EXPECT_TRUE(WorkFiles(img).Present().empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    }
}

// Work files that appear after the open and that another program holds locked are that program's, at
// work: a changing command says the archive is in use and leaves them, rather than taking them for an
// interruption it repaired.
TEST_F(RecoveryTest, ACommandMeetingAnotherProgramsWorkFilesSaysTheArchiveIsInUse)
{
    for (std::string leftover : {".test.img.dunvik-undo", ".test.img.dunvik-new-dir"}) {
        SCOPED_TRACE(leftover);
        std::string img = old.Write(dir.path());
        Archive archive = Archive::Open(img);
        WriteAll(dir / leftover, "being written");
        test::ExclusiveLockHolder other(dir / leftover);
        test::WriteAll(dir / "new.bin", "new");
        NoProgress progress;
        for (const std::function<void()>& command : std::vector<std::function<void()>>{
                 [&] { archive.Rename(0, "z"); }, [&] { archive.Replace(0, dir / "new.bin"); },
                 [&] { archive.Delete({0}, progress); }, [&] { archive.Add({dir / "new.bin"}, progress); }}) {
            try {
                command();
                ADD_FAILURE() << "a command went on";
            } catch (const std::exception& error) {
                EXPECT_EQ(ErrorBoxText(error), ArchiveInUseText);
            }
        }
        EXPECT_EQ(ReadAll(dir / leftover), "being written");
        EXPECT_EQ(ReadAll(dir / "test.dir"), test::DirBytes(old.entries));
        EXPECT_TRUE(ReadAll(img) == old.img);
        std::filesystem::remove(dir / leftover);
    }
}

// The work files of a two-file rebuild, committed and not finished, beside a one-file archive of
// the same name: its recovery never plays them back. The open names each as a leftover it will not
// use, a changing command refuses, and the archive keeps its entries.
TEST_F(RecoveryTest, TheOtherFormsWorkFilesBesideAnArchiveAreNamedNeverPlayedBack)
{
    test::TempDir elsewhere;
    std::string twoFile = old.Write(elsewhere.path());
    WorkFiles theirs(twoFile);
    CommitRebuild(twoFile);
    ArchiveBuilder one;
    one.Add("x.dff", 1).Add("y.txd", 2);
    std::string img = one.WriteVer2(dir.path());
    std::string bytes = ReadAll(img);
    WorkFiles work(img);
    std::filesystem::rename(theirs.manifest, work.manifest);
    std::filesystem::rename(theirs.newImg, work.newImg);
    std::filesystem::rename(theirs.newDir, work.newDir);

    test::ProcessResult listed = test::RunProcess({DUNVIK_CLI, "list", img, "--raw"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_THAT(listed.out, AllOf(HasSubstr("x.dff"), HasSubstr("y.txd")));
    EXPECT_THAT(listed.err, Not(HasSubstr(Repaired)));
    for (const std::string* path : {&work.manifest, &work.newImg, &work.newDir})
        EXPECT_THAT(listed.err, HasSubstr(UnusableLeftoverText(*path)));
    test::ProcessResult renamed = test::RunProcess({DUNVIK_CLI, "rename", img, "#0", "z.dff"});
    EXPECT_EQ(renamed.exitCode, 1);
    EXPECT_THAT(renamed.err, EndsWith("Rien n'a été changé.\n"));
    EXPECT_TRUE(ReadAll(img) == bytes);
    EXPECT_THAT(FolderContents(), UnorderedElementsAreArray({"test.img", ".test.img.dunvik-manifest",
                                                             ".test.img.dunvik-new-img", ".test.img.dunvik-new-dir"}));

    // With the archive moved away, a create of a one-file archive under its name names them too, and
    // makes nothing.
    std::filesystem::rename(img, dir / "moved.img");
    test::ProcessResult created = test::RunProcess({DUNVIK_CLI, "create", "--ver2", img});
    EXPECT_EQ(created.exitCode, 1);
    for (const std::string* path : {&work.manifest, &work.newImg, &work.newDir})
        EXPECT_THAT(created.err, HasSubstr(UnusableLeftoverText(*path)));
    EXPECT_THAT(created.err, EndsWith("Rien n'a été changé.\n"));
    EXPECT_THAT(FolderContents(), UnorderedElementsAreArray({"moved.img", ".test.img.dunvik-manifest",
                                                             ".test.img.dunvik-new-img", ".test.img.dunvik-new-dir"}));
}

// A create of a two-file archive stopped between putting its data file and its directory in place
// (or before either): the next open finishes it, and so does the next create, which says it made
// the archive; neither says that a file exists, nor leaves a work file.
TEST_F(RecoveryTest, AnInterruptedCreateIsFinishedByTheNextOpenOrCreate)
{
    std::string img = dir / "new.img";
    WorkFiles work(img);
    struct Case {
        const char* label;
        bool dataInPlace;
        const char* command;
    } cases[] = {
        {"data file in place, then an open", true, "list"},
        {"data file in place, then a create", true, "create"},
        {"nothing in place, then a create", false, "create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(c.dataInPlace ? img : work.newImg, "");
        WriteAll(work.newDir, "");
        test::ProcessResult run = test::RunProcess({DUNVIK_CLI, c.command, img});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (std::string(c.command) == "create") {
            EXPECT_EQ(run.out, "Archive créée.\n");
        }
        EXPECT_THAT(FolderContents(), UnorderedElementsAreArray({"new.img", "new.dir"}));
        EXPECT_EQ(ReadAll(img), "");
        EXPECT_EQ(ReadAll(dir / "new.dir"), "");
        EXPECT_EQ(Archive::Open(img).Count(), 0);
        std::filesystem::remove(img);
        std::filesystem::remove(dir / "new.dir");
    }
}

}  // namespace
}  // namespace dunvik
