#include "archive/archive.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::ArchiveBuilder;
using test::ReadAll;
using test::WriteAll;

// An archive of three entries, their data in another order than the directory's.
ArchiveBuilder Original()
{
    ArchiveBuilder builder;
    builder.Add("other.col", 3).Add("Infernus.dff", 2).Add("infernus.txd", 1);
    std::rotate(builder.entries.begin(), builder.entries.begin() + 1, builder.entries.end());
    return builder;
}

// The bytes an entry holds in `builder`'s archive.
std::string DataOf(const ArchiveBuilder& builder, std::size_t index)
{
    const TDirEntry& entry = builder.entries[index];
    return builder.img.substr(static_cast<std::size_t>(EntryStart(entry, OffsetField::Signed)),
                              static_cast<std::size_t>(EntryLength(entry)));
}

class ImportTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ArchiveBuilder original = Original();
    std::string img = original.Write(dir.path(), "gta3");

    test::ProcessResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), DUNVIK_CLI);
        return test::RunProcess(args);
    }

    std::string ArchiveBytes() { return ReadAll(img) + "|" + ReadAll(dir / "gta3.dir"); }

    // The folder holds the archive and what the test put there, nothing of the program's own.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(dir.path()))
            if (item.path().filename().string().find("dunvik") != std::string::npos)
                found.push_back(item.path().filename());
        return found;
    }
};

TEST_F(ImportTest, ReplacesByNameAddsTheRestAndPacksTheResult)
{
    const std::optional<std::string> Kept;
    struct File {
        std::string path;  // under the case's own folder; "/" ends a folder
        std::string bytes;
    };
    struct Case {
        std::string title;
        std::vector<File> files;
        std::vector<std::string> sources;
        // The entries afterwards in directory order: name, then data (none: the entry's own).
        std::vector<std::pair<std::string, std::optional<std::string>>> result;
    } cases[] = {
        {"a larger file",
         {{"infernus.dff", std::string(2 * SectorSize + 10, 'g')}},
         {"infernus.dff"},
         {{"Infernus.dff", std::string(2 * SectorSize + 10, 'g')}, {"infernus.txd", Kept}, {"other.col", Kept}}},
        {"a smaller file, its name in other case",
         {{"OTHER.COL", "small"}},
         {"OTHER.COL"},
         {{"Infernus.dff", Kept}, {"infernus.txd", Kept}, {"other.col", "small"}}},
        {"the same size and an empty file",
         {{"infernus.txd", std::string(SectorSize, 's')}, {"infernus.dff", ""}},
         {"infernus.txd", "infernus.dff"},
         {{"Infernus.dff", ""}, {"infernus.txd", std::string(SectorSize, 's')}, {"other.col", Kept}}},
        {"new names, in the order given",
         {{"z.txd", "zz"}, {"a.dff", "aa"}},
         {"z.txd", "a.dff"},
         {{"Infernus.dff", Kept}, {"infernus.txd", Kept}, {"other.col", Kept}, {"z.txd", "zz"}, {"a.dff", "aa"}}},
        {"a folder: its files in byte order, not its subfolder nor its link",
         {{"mod/b.dff", "bb"},
          {"mod/Infernus.txd", "tt"},
          {"mod/a.txd", "aa"},
          {"mod/sub/", ""},
          {"mod/sub/other.col", "no"}},
         {"mod"},
         {{"Infernus.dff", Kept}, {"infernus.txd", "tt"}, {"other.col", Kept}, {"a.txd", "aa"}, {"b.dff", "bb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        original.Write(dir.path(), "gta3");
        test::TempDir sources;
        for (const File& file : c.files) {
            std::filesystem::create_directories(std::filesystem::path(sources / file.path).parent_path());
            if (file.path.back() != '/')
                WriteAll(sources / file.path, file.bytes);
        }
        if (std::filesystem::exists(sources / "mod")) {
            // Links are skipped, a loop of them and a dangling one included.
            std::filesystem::create_symlink(sources / "mod/b.dff", sources / "mod/link.dff");
            std::filesystem::create_symlink("l2", sources / "mod/l1");
            std::filesystem::create_symlink("l1", sources / "mod/l2");
            std::filesystem::create_symlink("gone", sources / "mod/dangling.dff");
        }
        std::vector<std::string> args{"import", img};
        for (const std::string& source : c.sources)
            args.push_back(sources / source);
        auto result = Cli(args);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "Fichier(s) importé(s).\n");

        ArchiveBuilder expected;
        for (std::size_t i = 0; i < c.result.size(); ++i) {
            const auto& [name, bytes] = c.result[i];
            expected.AddBytes(name, bytes ? *bytes : DataOf(original, i));
        }
        EXPECT_EQ(ReadAll(img), expected.img);
        EXPECT_EQ(ReadAll(dir / "gta3.dir"), test::DirBytes(expected.entries));
        EXPECT_EQ(Cli({"check", img}).out, "Aucun problème trouvé.\n");
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    }
}

TEST_F(ImportTest, ADryRunSaysWhatWouldHappenAndChangesNothing)
{
    WriteAll(dir / "INFERNUS.TXD", "t");
    WriteAll(dir / "new.dff", "n");
    std::string before = ArchiveBytes();
    auto result = Cli({"import", img, dir / "INFERNUS.TXD", dir / "new.dff", "--dry-run"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, dir / "INFERNUS.TXD" + " : remplacerait l'entrée #1 'infernus.txd'\n" + dir / "new.dff" +
                              " : serait ajouté comme entrée #3\n");
    EXPECT_EQ(ArchiveBytes(), before);
}

// One line per file, even for a file name that holds a line break: a script reading the lines must
// not take half a name for a file of its own.
TEST_F(ImportTest, ADryRunGivesOneLinePerFileWhateverItsName)
{
    std::filesystem::create_directories(dir / "mod");
    WriteAll(dir / "mod/a\nb.dff", "n");
    auto result = Cli({"import", img, dir / "mod", "--dry-run"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, dir / "mod/a\\x0Ab.dff" + " : serait ajouté comme entrée #3\n");
}

TEST_F(ImportTest, EveryRefusalComesBeforeAnythingChanges)
{
    std::string sparse = dir / "huge.dff";
    struct Case {
        std::string title;
        std::function<std::vector<std::string>()> prepare;  // the sources
        std::string said;
    } cases[] = {
        {"a missing source", [&] { return std::vector<std::string>{dir / "none.dff"}; },
         "Fichier introuvable : " + dir / "none.dff"},
        {"a pipe",
         [&] {
             ::mkfifo((dir / "pipe.dff").c_str(), 0644);
             return std::vector<std::string>{dir / "pipe.dff"};
         },
         "Pas un fichier ordinaire : " + dir / "pipe.dff"},
        {"one of the archive's own files", [&] { return std::vector<std::string>{dir / "gta3.dir"}; },
         "Le fichier '" + dir / "gta3.dir" + "' est un des deux fichiers de l'archive."},
        {"a name Windows-1252 cannot write",
         [&] {
             WriteAll(dir / "Ωx.dff", "x");
             return std::vector<std::string>{dir / "Ωx.dff"};
         },
         "Le nom 'Ωx.dff' ne peut pas s'écrire en Windows-1252."},
        {"a name over 24 bytes",
         [&] {
             WriteAll(dir / "abcdefghijklmnopqrstuvwxy", "x");
             return std::vector<std::string>{dir / "abcdefghijklmnopqrstuvwxy"};
         },
         "Le nom 'abcdefghijklmnopqrstuvwxy' est trop long : les noms ont une longueur maximum de 24."},
        {"two sources of one name",
         [&] {
             std::filesystem::create_directories(dir / "b");
             WriteAll(dir / "a.txd", "1");
             WriteAll(dir / "b/A.TXD", "2");
             return std::vector<std::string>{dir / "a.txd", dir / "b"};
         },
         "Les fichiers '" + dir / "a.txd" + "' et '" + dir / "b/A.TXD" + "' portent le même nom."},
        {"a name of two entries",
         [&] {
             ArchiveBuilder twice = Original();
             twice.Add("OTHER.col", 1);
             twice.Write(dir.path(), "gta3");
             WriteAll(dir / "other.col", "o");
             return std::vector<std::string>{dir / "other.col"};
         },
         "Le nom 'other.col' désigne 2 entrées de l'archive (#2, #3) ; « dunvik-cli check » les signale."},
        {"a result of 2 GiB",
         [&] {
             WriteAll(sparse, "");
             ::truncate(sparse.c_str(), DataFileLimit - 6 * SectorSize);
             return std::vector<std::string>{sparse};
         },
         "L'archive importée atteindrait 2 Gio, la taille qu'un fichier IMG ne peut pas atteindre."},
        {"a read-only archive",
         [&] {
             test::SetMode(img, 0444);
             WriteAll(dir / "new.dff", "n");
             return std::vector<std::string>{dir / "new.dff"};
         },
         "Accès au fichier refusé."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args{"import", img};
        for (const std::string& source : c.prepare())
            args.push_back(source);
        std::string before = ArchiveBytes();
        auto result = Cli(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.said + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ArchiveBytes(), before);
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
        test::SetMode(img, 0644);
        original.Write(dir.path(), "gta3");
    }
}

// Files far past 2 GiB (sparse; a memory file system takes lengths up to 2^63 - 1) are refused by
// the planning as any result of 2 GiB is, however their lengths add up. The dry run plans the same
// way and writes nothing, so a plan that lets them through cannot fill the disk here.
TEST_F(ImportTest, SourcesWhoseLengthsOverflowAreRefusedAsAResultOf2GiB)
{
    std::string memory = "/dev/shm";
    if (!std::filesystem::is_directory(memory))
        GTEST_SKIP() << "no memory file system for sparse files of any length";
    std::string folder = memory + "/dunvik-huge-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    struct Removal {
        std::string path;
        ~Removal() { std::filesystem::remove_all(path); }
    } removal{folder};
    struct Case {
        std::string title;
        std::vector<std::int64_t> lengths;
    } cases[] = {
        {"one file whose length rounded up to a sector passes 2^63", {INT64_MAX}},
        {"files whose lengths add up past 2^63", {std::int64_t{1} << 62, std::int64_t{1} << 62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args{"import", img};
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            std::string path = folder + "/huge" + std::to_string(i) + ".dff";
            WriteAll(path, "");
            if (::truncate(path.c_str(), c.lengths[i]) != 0)
                GTEST_SKIP() << "this file system refuses a file of " << c.lengths[i] << " bytes";
            args.push_back(path);
        }
        // Added one by one, such a file is refused as any that would carry the data file past 2 GiB.
        std::vector<std::string> add{"add", img, args.back()};
        EXPECT_EQ(Cli(add).err, "Erreur E/S 131.\n");
        args.push_back("--dry-run");
        auto result = Cli(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "L'archive importée atteindrait 2 Gio, la taille qu'un fichier IMG ne peut pas atteindre.\n");
        EXPECT_EQ(result.out, "");
    }
}

// An archive reached through links (the game's folder linked from a mods folder): the import
// changes the archive the links name, and the links stay links.
TEST_F(ImportTest, AnArchiveReachedThroughLinksIsImportedIntoWhereTheyPoint)
{
    test::TempDir links;
    std::filesystem::create_symlink(img, links / "gta3.img");
    std::filesystem::create_symlink(dir / "gta3.dir", links / "gta3.dir");
    WriteAll(dir / "new.dff", "n");
    auto result = Cli({"import", links / "gta3.img", dir / "new.dff"});
    EXPECT_EQ(result.out, "Fichier(s) importé(s).\n");
    EXPECT_TRUE(std::filesystem::is_symlink(links / "gta3.img"));
    EXPECT_TRUE(std::filesystem::is_symlink(links / "gta3.dir"));
    EXPECT_EQ(Archive::Open(img).Count(), 4);
}

TEST_F(ImportTest, AnArchiveOrSourceHeldByAnotherProgramIsRefused)
{
    WriteAll(dir / "new.dff", "n");
    std::string before = ArchiveBytes();
    struct Case {
        std::string held;
        std::string said;
    } cases[] = {
        {img, "Erreur fichier IMG! Il pourrait être en cours d'utilisation.. sortie..."},
        {dir / "new.dff", "Impossible de lire '" + dir / "new.dff" + "' : Fichier utilisé par un autre programme."},
    };
    for (const Case& c : cases) {
        test::ExclusiveLockHolder other(c.held);
        auto result = Cli({"import", img, dir / "new.dff"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.said + "\n");
        EXPECT_EQ(ArchiveBytes(), before);
    }
}

// Another program that rewrites a source while the import copies it.
class GrowingSource : public Progress {
public:
    explicit GrowingSource(std::string path) : path_(std::move(path)) {}
    void Report(const std::string&, int, int) override {}
    void CheckCancelled() override { WriteAll(path_, "now longer than it was"); }

private:
    std::string path_;
};

TEST_F(ImportTest, ASourceThatChangesMeanwhileFailsTheImportWithTheArchiveAsBefore)
{
    WriteAll(dir / "infernus.txd", "short");
    std::string before = ArchiveBytes();
    Archive archive = Archive::Open(img);
    ImportPlan plan = archive.PlanImport({dir / "infernus.txd"});
    GrowingSource other(dir / "infernus.txd");
    try {
        archive.Import(plan, other);
        ADD_FAILURE() << "the import went on";
    } catch (const ArchiveError& refusal) {
        EXPECT_STREQ(refusal.what(),
                     ("Le fichier '" + dir / "infernus.txd" + "' a changé pendant l'importation.").c_str());
    }
    EXPECT_EQ(ArchiveBytes(), before);
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    EXPECT_EQ(test::DirBytes(ToRecords(archive.Entries())), test::DirBytes(ToRecords(Archive::Open(img).Entries())));
}

}  // namespace
}  // namespace dunvik
