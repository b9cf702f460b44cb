// One-file "VER2" archives: what the program reads, refuses and writes, the last checked by a
// reader of the layout's own (support/ver2_image) rather than by the program's code.
#include "archive/archive.h"
#include "archive/recovery.h"
#include "archive/ver2_format.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/refusal.h"
#include "support/temp_dir.h"
#include "support/undo_record.h"
#include "support/ver2_image.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <optional>
#include <sys/stat.h>

namespace dunvik {
namespace {

using test::RefusalOf;

using ::testing::ElementsAre;
using test::Pattern;
using test::ReadAll;
using test::ReadVer2;
using test::Ver2Record;
using test::WriteAll;

// An entry as a user extracting it sees it.
struct Stored {
    std::string name;
    std::string bytes;
    bool operator==(const Stored&) const = default;
};

std::string Sectors(std::string bytes)
{
    bytes.resize((bytes.size() + SectorSize - 1) / SectorSize * SectorSize, '\0');
    return bytes;
}

std::vector<std::string> FindingKinds(const std::vector<Finding>& findings)
{
    std::vector<std::string> kinds;
    for (const Finding& finding : findings)
        kinds.push_back(finding.kind);
    return kinds;
}

class Ver2Test : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string img = dir / "gta3.img";
    NoProgress progress;

    // The entries as the layout describes them, each record checked against its rules: the second
    // size field written 0, data after the directory and inside the file.
    std::vector<Stored> Contents()
    {
        test::Ver2Image image = ReadVer2(ReadAll(img));
        std::vector<Stored> contents;
        for (const Ver2Record& record : image.records) {
            EXPECT_EQ(record.archiveSize, 0) << record.name;
            if (record.streamingSize > 0) {
                EXPECT_GE(record.offset, image.FirstDataSector()) << record.name;
                EXPECT_LE((std::uint64_t{record.offset} + record.streamingSize) * SectorSize, image.bytes.size())
                    << record.name;
            }
            contents.push_back({record.name, image.EntryBytes(record)});
        }
        return contents;
    }

    // Only the archive's own file is in the folder, beside what the test put there.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(dir.path()))
            if (item.path().filename().string().find("dunvik") != std::string::npos ||
                item.path().extension() == ".dir")
                found.push_back(item.path().filename());
        return found;
    }
};

TEST_F(Ver2Test, OpensWhatTheLayoutDescribes)
{
    std::string bytes =
        test::Ver2Bytes({{1, 2, 0, "a.dff"}, {3, 1, 0, "b.txd"}, {4, 0, 1, "c.col"}, {5, 0, 0, "empty.dat"}}, 5);
    test::PutSectors(bytes, 1, Pattern(3 * SectorSize, 1));
    test::PutSectors(bytes, 4, Pattern(SectorSize, 2));
    WriteAll(img, bytes);

    Archive archive = Archive::Open(img);
    ASSERT_EQ(archive.Count(), 4);
    std::vector<std::string> seen;
    for (const TDirEntry& entry : ToRecords(archive.Entries()))
        seen.push_back(std::string(EntryName(entry)) + " " + std::to_string(entry.Offset) + "/" +
                       std::to_string(entry.Size));
    // The streaming size, or the second field when it is 0.
    EXPECT_THAT(seen, ElementsAre("a.dff 1/2", "b.txd 3/1", "c.col 4/1", "empty.dat 5/0"));
    EXPECT_EQ(archive.ImgFile(), img);
    std::vector<Finding> findings = archive.Check();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text,
              "L'entrée #2 'c.col' a un second champ de taille non nul (1) : sa taille en est tirée.");

    test::TempDir out;
    archive.Extract({0, 2}, out.path() + "/", progress);
    EXPECT_EQ(ReadAll(out / "a.dff"), Pattern(3 * SectorSize, 1).substr(0, 2 * SectorSize));
    EXPECT_EQ(ReadAll(out / "c.col"), Pattern(SectorSize, 2));
    EXPECT_EQ(ReadAll(img), bytes);
    EXPECT_THAT(Leftovers(), ElementsAre());
}

// A file that ends exactly where its directory ends, with no data, is a whole archive.
TEST_F(Ver2Test, AFileEndingWithItsDirectoryOpens)
{
    std::string bytes = test::Ver2Bytes({{0, 0, 0, "a.dff"}, {0, 0, 0, "b.txd"}}, 1);
    bytes.resize(static_cast<std::size_t>(Ver2Format::DirectoryEnd(2)));
    WriteAll(img, bytes);
    Archive archive = Archive::Open(img);
    EXPECT_EQ(archive.Count(), 2);
}

TEST_F(Ver2Test, DamagedHeadersAreRefusedAtOpenAndRecordsReportedByTheCheck)
{
    auto header = [](std::uint32_t count) {
        std::string bytes = "VER2";
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(count >> (8 * i) & 0xFF);
        return bytes;
    };
    struct Refused {
        std::string title;
        std::string bytes;
        std::int64_t length;  // the file is extended with zeros to this length (sparse)
        std::string text;
    } refused[] = {
        {"only the mark", "VER2", 4,
         "L'en-tête VER2 du fichier IMG est incomplet : le fichier ne compte que 4 octets."},
        {"a count cut short", std::string("VER2\x01\x00\x00", 7), 7,
         "L'en-tête VER2 du fichier IMG est incomplet : le fichier ne compte que 7 octets."},
        {"a count past the file", header(3), 8 + 32 * 2 + 31,
         "L'en-tête VER2 annonce 3 entrées, mais le fichier IMG ne peut en contenir que 2."},
        {"the largest count", header(0xFFFFFFFF), 4096,
         "Répertoire VER2 trop grand : une archive compte au plus 2097152 entrées, l'en-tête en annonce 4294967295."},
        {"a directory over the bound that fits the file", header((1 << 21) + 1), 8 + 32 * ((std::int64_t{1} << 21) + 1),
         "Répertoire VER2 trop grand : une archive compte au plus 2097152 entrées, l'en-tête en annonce 2097153."},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.title);
        WriteAll(img, c.bytes);
        std::filesystem::resize_file(img, static_cast<std::uintmax_t>(c.length));
        std::optional<ArchiveError> refusal = RefusalOf([&] { Archive::Open(img); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), ArchiveError::Kind::Refused);
        EXPECT_EQ(refusal->what(), c.text + "\n\n[" + img + "]");
        EXPECT_EQ(QueryFileSize(img), c.length);
        EXPECT_EQ(ReadAll(img).substr(0, c.bytes.size()), c.bytes);
        EXPECT_THAT(Leftovers(), ElementsAre());
    }

    // Records the open takes, and what the check says of them.
    struct Reported {
        std::string title;
        Ver2Record record;
        std::vector<std::string> kinds;
    } reported[] = {
        {"a sound record", {1, 1, 0, "a"}, {}},
        {"a second size beside the streaming size", {1, 1, 7, "a"}, {"second-size"}},
        {"data in the header's sector", {0, 1, 0, "a"}, {"in-directory", "unnamed-space"}},
        {"a size in the second field only, past the end", {1, 0, 3, "a"}, {"second-size", "past-end"}},
        // The field is unsigned: never negative, past the end.
        {"an offset past 2 GiB", {0x80000000, 1, 0, "a"}, {"past-end", "unnamed-space"}},
    };
    for (const Reported& c : reported) {
        SCOPED_TRACE(c.title);
        std::string bytes = test::Ver2Bytes({c.record}, 2);
        WriteAll(img, bytes);
        EXPECT_EQ(FindingKinds(Archive::Open(img).Check()), c.kinds);
        EXPECT_EQ(ReadAll(img), bytes);
    }

    // Replacing an entry that names the header's sector would overwrite the directory.
    std::string bytes = test::Ver2Bytes({{0, 1, 0, "a"}}, 2);
    WriteAll(img, bytes);
    WriteAll(dir / "new.bin", "x");
    std::optional<ArchiveError> replace = RefusalOf([&] { Archive::Open(img).Replace(0, dir / "new.bin"); });
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->what(),
              std::string("L'entrée 'a' a des données dans l'en-tête ou le répertoire de l'archive : ") +
                  "la remplacer les écraserait.");
    EXPECT_EQ(ReadAll(img), bytes);
}

TEST_F(Ver2Test, ADirectoryFileBesideTheImgKeepsItATwoFileArchive)
{
    std::string ver2 = test::Ver2Bytes({{1, 1, 0, "inside.dff"}}, 2);
    struct Case {
        std::string title;
        std::string img;
        std::string dirName;   // empty: none
        std::string expected;  // the first entry's name, or the refusal
    } cases[] = {
        {"the mark and no directory file", ver2, "", "inside.dff"},
        {"the mark and a directory file", ver2, "gta3.dir", "beside.txd"},
        {"the mark and a directory file of another case", ver2, "GTA3.DIR", "beside.txd"},
        {"no mark and no directory file", std::string(SectorSize, 'x'), "",
         "Impossibler de trouver le fichier DIR!\n\n[" + dir / "gta3.dir" + "]"},
        {"a mark in lower case", "ver2" + ver2.substr(4), "",
         "Impossibler de trouver le fichier DIR!\n\n[" + dir / "gta3.dir" + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (const char* name : {"gta3.dir", "GTA3.DIR"})
            std::filesystem::remove(dir / name);
        WriteAll(img, c.img);
        if (!c.dirName.empty())
            WriteAll(dir / c.dirName, test::DirBytes({test::MakeEntry("beside.txd", 0, 1)}));
        std::string first;
        try {
            first = std::string(Archive::Open(img).Entry(0).Name());
        } catch (const ArchiveError& refusal) {
            first = refusal.what();
        }
        EXPECT_EQ(first, c.expected);
    }
}

// Every changing command, one after another, on one archive; after each the layout's own reader
// finds the entries the command should leave, and the check nothing.
TEST_F(Ver2Test, EveryChangeLeavesWhatTheLayoutDescribes)
{
    test::ArchiveBuilder builder;
    builder.AddBytes("alpha.dff", Pattern(5000, 1)).AddBytes("beta.txd", Pattern(SectorSize, 2));
    builder.AddBytes("gamma.col", Pattern(100, 3));
    builder.WriteVer2(dir.path(), "gta3");
    std::vector<Stored> expected{{"alpha.dff", Sectors(Pattern(5000, 1))},
                                 {"beta.txd", Pattern(SectorSize, 2)},
                                 {"gamma.col", Sectors(Pattern(100, 3))}};
    ASSERT_EQ(Contents(), expected);
    auto checkClean = [&](const char* step, std::vector<std::string> kinds = {}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Contents(), expected);
        EXPECT_EQ(FindingKinds(Archive::Open(img).Check()), kinds);
        EXPECT_THAT(Leftovers(), ElementsAre());
    };
    test::TempDir files;
    WriteAll(files / "new.ifp", Pattern(7000, 4));
    WriteAll(files / "none.dat", "");

    Archive::Open(img).Add({files / "new.ifp", files / "none.dat"}, progress);
    expected.push_back({"new.ifp", Sectors(Pattern(7000, 4))});
    expected.push_back({"none.dat", ""});
    checkClean("add");

    Archive::Open(img).Rename(1, "BETA2.txd");
    expected[1].name = "BETA2.txd";
    checkClean("rename");

    WriteAll(files / "short.dff", Pattern(3000, 5));
    Archive::Open(img).Replace(0, files / "short.dff");
    // The entry keeps its size; zeros follow the file's bytes.
    expected[0].bytes = Pattern(3000, 5) + std::string(3 * SectorSize - 3000, '\0');
    checkClean("replace");

    // One open archive renames, then deletes: its own rename does not make the file look changed
    // elsewhere.
    Archive renamed = Archive::Open(img);
    renamed.Rename(3, "NEW.ifp");
    renamed.Delete({2, 4}, progress);
    expected[3].name = "NEW.ifp";
    expected.erase(expected.begin() + 4);
    expected.erase(expected.begin() + 2);
    checkClean("delete", {"unnamed-space"});
    // The shorter directory leaves no old record past its new end.
    EXPECT_EQ(ReadAll(img).substr(static_cast<std::size_t>(Ver2Format::DirectoryEnd(3)), 2 * 32),
              std::string(64, '\0'));

    std::int64_t before = QueryFileSize(img);
    Archive::Open(img).Rebuild(progress);
    checkClean("rebuild");
    EXPECT_EQ(QueryFileSize(img), SectorSize * (1 + 3 + 1 + 4));
    EXPECT_LT(QueryFileSize(img), before);

    WriteAll(files / "ALPHA.DFF", Pattern(9000, 6));
    WriteAll(files / "added.txd", Pattern(10, 7));
    Archive archive = Archive::Open(img);
    archive.Import(archive.PlanImport({files / "ALPHA.DFF", files / "added.txd"}), progress);
    expected[0].bytes = Sectors(Pattern(9000, 6));
    expected.push_back({"added.txd", Sectors(Pattern(10, 7))});
    checkClean("import");
    // Packed as a rebuild leaves it: one sector of directory, then each entry right after the last.
    std::vector<std::uint32_t> offsets;
    for (const Ver2Record& record : ReadVer2(ReadAll(img)).records)
        offsets.push_back(record.offset);
    EXPECT_THAT(offsets, ElementsAre(1, 6, 7, 11));
}

TEST_F(Ver2Test, ADirectoryGrowingOverDataMovesItFirst)
{
    // 63 records end 24 bytes before the end of the first sector: one more record reaches the second
    // sector, and 70 more the third. Two entries share the first data sector.
    test::ArchiveBuilder builder;
    for (int i = 0; i < 62; ++i)
        builder.AddBytes("e" + std::to_string(i) + ".dat", Pattern(SectorSize, 10 + i));
    builder.Record("twin.dat", 0, 1);
    builder.WriteVer2(dir.path(), "gta3");
    std::vector<Stored> expected = Contents();
    ASSERT_EQ(ReadVer2(ReadAll(img)).records[0].offset, 1u);

    test::TempDir files;
    std::vector<std::string> added;
    for (int i = 0; i < 71; ++i) {
        added.push_back(files / ("n" + std::to_string(i) + ".dat"));
        WriteAll(added.back(), Pattern(100 + static_cast<std::size_t>(i), 200 + i));
        expected.push_back(
            {"n" + std::to_string(i) + ".dat", Sectors(Pattern(100 + static_cast<std::size_t>(i), 200 + i))});
    }
    Archive::Open(img).Add({added[0]}, progress);
    EXPECT_EQ(ReadVer2(ReadAll(img)).FirstDataSector(), 2u);
    Archive::Open(img).Add({added.begin() + 1, added.end()}, progress);
    test::Ver2Image image = ReadVer2(ReadAll(img));
    EXPECT_EQ(image.FirstDataSector(), 3u);
    EXPECT_EQ(Contents(), expected);
    // The twins still share their sectors, now past the directory.
    EXPECT_EQ(image.records[0].offset, image.records[62].offset);
    // Nothing but the twins' own overlap: no entry in the directory's sectors, no space lost.
    EXPECT_THAT(FindingKinds(Archive::Open(img).Check()), ElementsAre("overlap"));
    EXPECT_THAT(Leftovers(), ElementsAre());
}

TEST_F(Ver2Test, WhatTheLayoutCannotHoldIsRefusedBeforeAnythingChanges)
{
    test::ArchiveBuilder builder;
    builder.Add("a.dff", 1);
    builder.WriteVer2(dir.path(), "gta3");
    std::string bytes = ReadAll(img);
    test::TempDir files;
    WriteAll(files / "small.txd", "x");
    // One sector more than a streaming size can count; sparse, so nothing of it is written.
    std::string big = files / "big.dff";
    WriteAll(big, "");
    std::filesystem::resize_file(big, 65536 * std::uintmax_t{SectorSize});
    std::string tooBig = "Le fichier '" + big +
                         "' est trop gros pour cette archive : une entrée y compte au plus 65535 " +
                         "secteurs de 2048 octets.";

    // The largest entry the layout holds, and the longest name, are taken.
    std::string largest = files / "largest.dff";
    WriteAll(largest, "");
    std::filesystem::resize_file(largest, 65535 * std::uintmax_t{SectorSize});
    std::string longestName = files / std::string(NameSize, 'n');
    WriteAll(longestName, "x");
    EXPECT_EQ(Archive::Open(img).PlanImport({largest, longestName}).Added(), 2);

    Archive archive = Archive::Open(img);
    std::optional<ArchiveError> add = RefusalOf([&] { archive.Add({files / "small.txd", big}, progress); });
    ASSERT_TRUE(add);
    EXPECT_EQ(add->what(), tooBig);
    std::optional<ArchiveError> import = RefusalOf([&] { archive.PlanImport({files / "small.txd", big}); });
    ASSERT_TRUE(import);
    EXPECT_EQ(import->what(), tooBig);
    std::optional<ArchiveError> name = RefusalOf([&] { archive.Rename(0, std::string(NameSize + 1, 'n')); });
    ASSERT_TRUE(name);
    EXPECT_EQ(archive.Count(), 1);
    EXPECT_EQ(ReadAll(img), bytes);
    EXPECT_THAT(Leftovers(), ElementsAre());
}

TEST_F(Ver2Test, AChangeMadeElsewhereOrAHeldFileStopsACommand)
{
    test::ArchiveBuilder builder;
    builder.Add("a.dff", 1).Add("b.txd", 1);
    builder.WriteVer2(dir.path(), "gta3");
    Archive archive = Archive::Open(img);
    {
        // Another program renames an entry in place.
        Archive other = Archive::Open(img);
        other.Rename(1, "c.txd");
    }
    std::string changed = ReadAll(img);
    std::optional<ArchiveError> stale = RefusalOf([&] { archive.Delete({0}, progress); });
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->kind(), ArchiveError::Kind::Changed);
    EXPECT_EQ(ReadAll(img), changed);

    Archive again = Archive::Open(img);
    test::ExclusiveLockHolder holder(img);
    std::optional<ArchiveError> held = RefusalOf([&] { again.Delete({0}, progress); });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind(), ArchiveError::Kind::InUse);
    EXPECT_STREQ(held->what(), "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie...");
    EXPECT_EQ(ReadAll(img), changed);
}

TEST_F(Ver2Test, CreateMakesAnEmptyArchiveOfEitherFormAndReplacesNothing)
{
    CreateArchive(img, FormatNamed("ver2"));
    EXPECT_EQ(ReadAll(img), test::Ver2Bytes({}, 1));
    EXPECT_EQ(Archive::Open(img).Count(), 0);
    EXPECT_THAT(Archive::Open(img).Check(), ElementsAre());

    std::string twoFile = dir / "mod.img";
    CreateArchive(twoFile, FormatNamed("two-file"));
    EXPECT_EQ(ReadAll(twoFile), "");
    EXPECT_EQ(ReadAll(dir / "mod.dir"), "");
    EXPECT_EQ(Archive::Open(twoFile).Count(), 0);

    // Nothing is replaced: the .img, its directory file in any case, a dangling link. Nor is a VER2
    // file made beside a directory file: the pair would open as two files.
    WriteAll(dir / "other.DIR", "keep");
    std::filesystem::create_symlink(dir / "nowhere", dir / "link.img");
    struct Case {
        std::string img;
        const char* form;
        std::string existing;
    } cases[] = {{img, "two-file", img},
                 {img, "ver2", img},
                 {dir / "other.img", "two-file", dir / "other.DIR"},
                 {dir / "other.img", "ver2", dir / "other.DIR"},
                 {dir / "link.img", "ver2", dir / "link.img"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.img);
        std::optional<ArchiveError> refusal = RefusalOf([&] { CreateArchive(c.img, FormatNamed(c.form)); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->what(), "Le fichier existe déjà : " + c.existing);
    }
    EXPECT_EQ(ReadAll(img), test::Ver2Bytes({}, 1));
    EXPECT_EQ(ReadAll(dir / "other.DIR"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.img"));
    EXPECT_THAT(Leftovers(), ElementsAre("mod.dir"));
}

// Each row of the format table bids for a file; the highest bid opens it. A directory file beside the
// data file outbids the VER2 mark, more strongly when it is whole records; the mark bids on its own.
TEST_F(Ver2Test, TheFormOfAFileIsTheRowThatBidsHighest)
{
    struct Case {
        const char* what;
        std::string img;
        std::optional<std::string> dir;
        const char* form;  // null: no row claims it
    } cases[] = {
        {"a VER2 mark alone", test::Ver2Bytes({}, 1), std::nullopt, "ver2"},
        {"a VER2 mark beside whole records", test::Ver2Bytes({}, 1), std::string(64, '\0'), "two-file"},
        {"a VER2 mark beside a partial record", test::Ver2Bytes({}, 1), std::string(40, '\0'), "two-file"},
        {"any data beside whole records", "data", std::string(32, '\0'), "two-file"},
        {"no mark and no directory file", "data", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "bid.img";
        std::filesystem::remove(dir / "bid.dir");
        WriteAll(path, c.img);
        if (c.dir)
            WriteAll(dir / "bid.dir", *c.dir);
        ArchivePaths paths = ResolveArchivePaths(path);
        const FormatRow* claiming = FormatClaiming(paths);
        EXPECT_EQ(claiming ? claiming->name : nullptr, c.form ? FormatNamed(c.form).name : nullptr);
        EXPECT_EQ(IsArchiveOfKnownFormat(path), c.form != nullptr);
        EXPECT_STREQ(FormatOf(path)->Row().name, c.form ? c.form : "two-file");
    }
    // Whole records outbid a partial one.
    WriteAll(dir / "bid.dir", std::string(32, '\0'));
    int whole = FormatNamed("two-file").bid(ResolveArchivePaths(dir / "bid.img"));
    WriteAll(dir / "bid.dir", std::string(33, '\0'));
    EXPECT_GT(whole, FormatNamed("two-file").bid(ResolveArchivePaths(dir / "bid.img")));
}

// Created files take the mode the umask gives a new file, as touch and cp give it, so that another
// account (a game run as another user) can read them.
TEST_F(Ver2Test, CreatedFilesTakeTheModeTheUmaskGives)
{
    for (mode_t mask : {022, 027}) {
        mode_t before = ::umask(mask);
        CreateArchive(dir / "one.img", FormatNamed("ver2"));
        CreateArchive(dir / "two.img", FormatNamed("two-file"));
        ::umask(before);
        for (const char* name : {"one.img", "two.img", "two.dir"}) {
            SCOPED_TRACE(std::string(name) + " under umask " + std::to_string(mask));
            auto perms = std::filesystem::status(dir / name).permissions();
            EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0666 & ~mask);
            std::filesystem::remove(dir / name);
        }
    }
}

// An undo record left by a replace that was killed, whole and flushed, beside a file that is no
// longer the archive it was made for: a copy put back in its place, or the same archive grown since
// by another program. Playing it back would write another archive's bytes over this one's directory
// or cut off the entry added since; the open leaves the file as it is and names the record.
TEST_F(Ver2Test, AnUndoRecordMadeForAnotherStateOfTheFileIsLeftAlone)
{
    test::ArchiveBuilder small;
    small.Add("a.dff", 2).Add("b.txd", 1);
    test::ArchiveBuilder large;  // a directory of three sectors, over a.dff's place in the small one
    for (int i = 0; i < 150; ++i)
        large.Add("e" + std::to_string(i) + ".dat", 1);
    test::ArchiveBuilder grown = small;
    grown.Add("c.col", 1);
    struct Case {
        const char* label;
        const test::ArchiveBuilder& now;
    } cases[] = {{"another archive copied over it", large}, {"the archive grown since", grown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        small.WriteVer2(dir.path(), "gta3");
        WorkFiles work(img);
        {
            // As a replace of a.dff leaves it when killed before its data were written.
            TDirEntry entry = ToRecord(Archive::Open(img).Entry(0));
            test::LeaveUndoRecord(img, entry, EntryStart(entry, OffsetField::Unsigned), EntryLength(entry));
        }
        c.now.WriteVer2(dir.path(), "gta3");
        std::string bytes = ReadAll(img);

        Archive archive = Archive::Open(img);
        EXPECT_FALSE(archive.Repaired());
        EXPECT_TRUE(ReadAll(img) == bytes);
        EXPECT_THAT(archive.LeftoverNotices(), ElementsAre(UnusableLeftoverText(work.undo)));
        std::filesystem::remove(work.undo);
    }
}

// An add whose directory grew over data moved them, then could not write its records (here its undo
// record cannot be made): the archive on disk keeps the old records, and so must the open archive,
// or the next replace writes into the unnamed copy and is lost at the next open.
TEST_F(Ver2Test, AnAddThatFailsAfterMovingDataLeavesTheOpenArchiveDescribingTheFile)
{
    test::ArchiveBuilder builder;  // 63 records: one more reaches the first data sector
    for (int i = 0; i < 63; ++i)
        builder.AddBytes("e" + std::to_string(i) + ".dat", Pattern(SectorSize, 10 + i));
    builder.WriteVer2(dir.path(), "gta3");
    std::string bytes = ReadAll(img);
    test::TempDir files;
    WriteAll(files / "n.dat", Pattern(100, 1));
    WriteAll(files / "new.dat", Pattern(SectorSize, 2));
    WorkFiles work(img);

    // Another program takes the undo record's name once the add is under way.
    class Planting : public Progress {
    public:
        explicit Planting(std::string path) : path_(std::move(path)) {}
        void Report(const std::string&, int, int) override { WriteAll(path_, "in the way"); }
        void CheckCancelled() override {}

    private:
        std::string path_;
    } planting(work.newUndo);
    Archive archive = Archive::Open(img);
    EXPECT_THROW(archive.Add({files / "n.dat"}, planting), std::exception);
    std::filesystem::remove(work.newUndo);
    EXPECT_EQ(ReadVer2(ReadAll(img)).records, ReadVer2(bytes).records);

    archive.Replace(0, files / "new.dat");
    EXPECT_TRUE(Contents()[0].bytes == Pattern(SectorSize, 2));
}

// Another program's writer holds the file: opening it, for any command, says so in French, as the
// open of a two-file archive does.
TEST_F(Ver2Test, AnArchiveHeldByAnotherWriterIsToldInUseAtOpen)
{
    test::ArchiveBuilder builder;
    builder.Add("a.dff", 1);
    builder.WriteVer2(dir.path(), "gta3");
    test::ExclusiveLockHolder holder(img);
    try {
        Archive::Open(img);
        ADD_FAILURE() << "opened";
    } catch (const std::exception& refusal) {
        EXPECT_STREQ(refusal.what(), ArchiveInUseText);
    }
}

// A change of the header and directory in place, cut short: the record puts the old bytes back over
// any mix of old and new ones, and leaves alone a file whose bytes are neither, another archive's.
TEST_F(Ver2Test, ADirectoryRecordIsPlayedBackOnlyOverItsOwnBytes)
{
    test::ArchiveBuilder small;
    small.Add("a.dff", 2).Add("b.txd", 1);
    test::ArchiveBuilder other;
    other.Add("x.dff", 1).Add("y.txd", 2);
    struct Case {
        const char* label;
        bool played;
    } cases[] = {{"half written", true}, {"another archive copied over it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        small.WriteVer2(dir.path(), "gta3");
        std::string before = ReadAll(img);
        std::vector<TDirEntry> renamed = ToRecords(Archive::Open(img).Entries());
        SetEntryName(renamed[1], "renamed.txd");
        std::string written = Ver2Format::Encode(renamed);
        WorkFiles work(img);
        {
            test::LeaveUndoRecord(img, TDirEntry{}, 0, static_cast<std::int64_t>(written.size()), written);
            File data = File::OpenReadWrite(img);
            if (c.played) {
                data.Seek(0);
                data.Write(written.data(), written.size() / 2 + 9);  // cut short in the second record
            }
        }
        if (!c.played)
            other.WriteVer2(dir.path(), "gta3");
        std::string now = ReadAll(img);

        Archive archive = Archive::Open(img);
        EXPECT_EQ(archive.Repaired(), c.played);
        EXPECT_TRUE(ReadAll(img) == (c.played ? before : now));
        EXPECT_EQ(archive.LeftoverNotices().empty(), c.played);
        std::filesystem::remove(work.undo);
    }
}

}  // namespace
}  // namespace dunvik
