// The companion in hostile surroundings: links, FIFOs, devices, the archive's own files, sizes at
// the 2 GiB edge, broken names, a full stdout and a file-size limit. Each case must end within its
// timeout with its exit code and French text, leaving the archive and every file outside the
// chosen folder as they were.
#include "support/archive_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/ver2_image.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

// The files of a folder tree as they stand: link targets, folder marks and file bytes (the size and
// last 64 KiB of a large, mostly sparse file).
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& skipped)
{
    // A map keyed by path, so Changed can look entries up and a failure lists them in path order,
    // whatever order the folder walk gives.
    std::map<std::string, std::string> files;
    // The iterator does not enter linked folders by default, so a link is recorded as a link and
    // what it points to is not read through it.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string path = it->path().string();
        // The added "/" limits the match to what lies beneath the folder: with "out" skipped, a
        // sibling "out2" is still recorded. An empty `skipped` leaves out nothing.
        if (!skipped.empty() && (path == skipped || path.rfind(skipped + "/", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        // The status of the entry itself, not of a link's target. It also keeps FIFOs away from
        // the reading branch, where opening one would block the test.
        fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            // Only the target's text is kept, so a dangling link can be recorded too.
            files[path] = "link:" + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(status)) {
            std::uintmax_t size = fs::file_size(it->path());
            // Up to 1 MiB is kept whole. Above that a full copy is impractical, as one case makes
            // a file of 2^36 + 32 bytes.
            if (size <= (1u << 20)) {
                files[path] = ReadAll(path);
            } else {
                std::string tail(64 * 1024, '\0');
                int fd = ::open(path.c_str(), O_RDONLY);
                // The size is over 1 MiB here, so the subtraction of 64 KiB cannot fall below
                // zero.
                ssize_t got = ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size()));
                tail.resize(static_cast<std::size_t>(got));
                ::close(fd);
                // The size is part of the state because a file grown or cut within its zeros could
                // keep the same last 64 KiB.
                files[path] = "size:" + std::to_string(size) + ":" + tail;
            }
        } else {
            // Folders, FIFOs and other special files count by type alone. A folder's changed
            // contents show through the paths inside it.
            files[path] = "type:" + std::to_string(static_cast<int>(status.type()));
        }
    }
    return files;
}

// The paths whose state differs between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    std::vector<std::string> paths;
    // This pass finds paths that vanished or changed state, the next one those that appeared. A
    // path can match only one of them, so none is listed twice.
    for (const auto& [path, state] : before)
        if (!after.count(path) || after.at(path) != state)
            paths.push_back(path);
    for (const auto& [path, state] : after)
        if (!before.count(path))
            paths.push_back(path);
    return paths;
}

// Gives `path` exactly `size` bytes, which read as zeros and normally take no disk space. O_TRUNC
// drops the old contents first, so a real archive file loses its entries. A failed ASSERT leaves
// only this helper, and the calling case goes on.
void Sparse(const std::string& path, off_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// One archive of four one-sector entries, a folder for outputs and a file to add.
struct Scene {
    test::TempDir dir;
    std::string img;
    std::string dirFile;
    std::string out;
    std::string source;
    // The chosen place: what the command may change; everything else must stay.
    std::string chosen;
    // setUp may put a file-size limit or an output path here. The test sets the timeout after
    // that, so a case cannot choose its own.
    test::ProcessOptions options;

    // Entry names may be hostile, since they go only into the archive; the disk files made here
    // have fixed names.
    explicit Scene(const std::vector<std::string>& names)
    {
        test::ArchiveBuilder builder;
        for (const std::string& name : names)
            builder.Add(name, 1);
        img = builder.Write(dir.path());
        // Must be the name the builder gives its directory file, because the cases remove, replace
        // and compare the file through this path.
        dirFile = dir / "test.dir";
        out = dir / "out";
        // Made in advance and empty, so that setUp can plant links, FIFOs or a user's file in it.
        fs::create_directory(out);
        source = dir / "f.bin";
        test::WriteAll(source, "abc");
    }
};

// Makes the scene's archive one file of the VER2 form: `records` in `sectors` sectors.
void MakeVer2(Scene& s, const std::vector<test::Ver2Record>& records, std::uint32_t sectors)
{
    // The one-file form has no separate directory file. With it gone, the test finds no bytes to
    // compare for `dirFile` and skips that check.
    fs::remove(s.dirFile);
    test::WriteAll(s.img, test::Ver2Bytes(records, sectors));
}

// A two-file archive whose one record names `offset` and `size` sectors of a data file of `bytes`.
void MakeRecord(Scene& s, std::int32_t offset, std::int32_t size, std::size_t bytes)
{
    test::ArchiveBuilder builder;
    // The bytes are set directly instead of through Add, so the record can claim more than there
    // is: 4096 bytes are 2 sectors, while a caller may ask for 5.
    builder.img = std::string(bytes, 'p');
    builder.Record("past.dff", offset, size);
    // Writes into the scene's own folder, over the archive the constructor made, so `s.img` and
    // `s.dirFile` still name the two files.
    builder.Write(s.dir.path());
}

// One row of the table. The test builds a Scene from `names`, runs `setUp` on it, then compares
// the exit code and both output streams exactly.
struct HostileCase {
    std::string title;
    std::vector<std::string> names;                         // the archive's entries
    // The arguments leave out the program itself, which the test puts in front.
    std::function<std::vector<std::string>(Scene&)> setUp;  // returns the arguments
    int exitCode;
    // A function rather than a string, since many messages quote a path in the temporary folder,
    // known only once the scene exists.
    std::function<std::string(const Scene&)> err;
    std::string out = "";
};

std::vector<HostileCase> Cases()
{
    const std::vector<std::string> plain = {"x.bin", "b", "c", "d"};
    auto text = [](std::string t) { return [t](const Scene&) { return t; }; };
    const std::string denied = "Accès au fichier refusé.\n";
    const std::string pastEnd = "L'entrée #0 'past.dff' dépasse la fin du fichier IMG.\n";
    // The output folder is watched too: a refused extract leaves nothing in it.
    const std::string nowhere = "/nowhere";
    return {
        {"a one-file entry past the end of its file, extracted", plain,
         [nowhere](Scene& s) {
             MakeVer2(s, {{.offset = 1, .streamingSize = 5, .name = "past.dff"}}, 3);
             s.chosen = nowhere;
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1, text(pastEnd)},
        {"a one-file entry at sector 2^32 - 1, extracted", plain,
         [nowhere](Scene& s) {
             MakeVer2(s, {{.offset = 0xFFFFFFFF, .streamingSize = 1, .name = "past.dff"}}, 3);
             s.chosen = nowhere;
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1, text(pastEnd)},
        {"a one-file entry at sector 2^31, rebuilt", plain,
         [](Scene& s) {
             MakeVer2(s, {{.offset = 0x80000000, .streamingSize = 1, .name = "past.dff"}}, 3);
             return std::vector<std::string>{"rebuild", s.img};
         },
         1, text(pastEnd)},
        {"a one-file entry at sector 2^31, replaced", plain,
         [](Scene& s) {
             MakeVer2(s, {{.offset = 0x80000000, .streamingSize = 1, .name = "past.dff"}}, 3);
             return std::vector<std::string>{"replace", s.img, "past.dff", s.source};
         },
         1, text(pastEnd)},
        {"a one-file entry at sector 2^32 - 1, listed", plain,
         [](Scene& s) {
             MakeVer2(s,
                      {{.offset = 2, .streamingSize = 1, .name = "a"},
                       {.offset = 0xFFFFFFFF, .streamingSize = 1, .name = "past.dff"}},
                      3);
             return std::vector<std::string>{"list", s.img};
         },
         0, text(""),
         "Index  Nom       Offset       Taille\n"
         "0      a         00001000     2 ko\n"
         "1      past.dff  7FFFFFFF800  2 ko\n"},
        {"a one-file entry at sector 2^32 - 1, listed in JSON", plain,
         [](Scene& s) {
             MakeVer2(s, {{.offset = 0xFFFFFFFF, .streamingSize = 1, .name = "past.dff"}}, 3);
             return std::vector<std::string>{"list", s.img, "--json"};
         },
         0, text(""), "[\n{\"index\":0,\"name\":\"past.dff\",\"offset\":4294967295,\"size\":1}\n]\n"},
        {"a one-file entry at sector 2^31, checked", plain,
         [](Scene& s) {
             MakeVer2(s, {{.offset = 0x80000000, .streamingSize = 1, .name = "past.dff"}}, 2);
             return std::vector<std::string>{"check", s.img};
         },
         1, text(""),
         "L'entrée #0 'past.dff' dépasse la fin du fichier IMG (secteurs 2147483648 à 2147483649, le fichier en "
         "compte 2).\nLe fichier IMG contient 2 Kio qu'aucune entrée ne nomme ; une reconstruction les "
         "récupérerait.\n"},
        {"a two-file entry past the end of its data file, extracted over a file of the user's", plain,
         [nowhere](Scene& s) {
             MakeRecord(s, 0, 5, 4096);
             test::WriteAll(s.out + "/past.dff", "the user's own");
             s.chosen = nowhere;
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1, text(pastEnd)},
        {"a two-file entry with a negative offset, extracted", plain,
         [nowhere](Scene& s) {
             MakeRecord(s, -1, 1, 4096);
             s.chosen = nowhere;
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1, text("L'entrée #0 'past.dff' a un offset négatif.\n")},
        {"a file-size limit while extracting", plain,
         [nowhere](Scene& s) {
             test::ArchiveBuilder builder;
             builder.Add("a", 1).Add("big", 3);
             s.img = builder.Write(s.dir.path());
             s.options.fileSizeLimit = 4096;
             s.chosen = nowhere;  // the cut-off file goes
             return std::vector<std::string>{"extract", s.img, s.out, "big"};
         },
         1, text("Disque plein.\n")},
        {"a symlink to a victim outside the folder", plain,
         [](Scene& s) {
             test::WriteAll(s.dir / "victim", "keep");
             fs::create_symlink("../victim", s.out + "/x.bin");
             return std::vector<std::string>{"extract", s.img, s.out, "x.bin"};
         },
         1, text(denied)},
        {"a dangling symlink", plain,
         [](Scene& s) {
             fs::create_symlink("../created", s.out + "/x.bin");
             return std::vector<std::string>{"extract", s.img, s.out, "x.bin"};
         },
         1, text(denied)},
        {"a FIFO named like the entry", plain,
         [](Scene& s) {
             ::mkfifo((s.out + "/x.bin").c_str(), 0644);
             return std::vector<std::string>{"extract", s.img, s.out, "x.bin"};
         },
         1, text(denied)},
        {"a hard link to the data file named like the entry", plain,
         [](Scene& s) {
             fs::create_hard_link(s.img, s.out + "/x.bin");
             return std::vector<std::string>{"extract", s.img, s.out, "x.bin"};
         },
         1, text(denied)},
        {"an entry named like the data file, extracted beside it",
         {"a", "test.img"},
         [](Scene& s) {
             s.chosen = s.dir.path();
             return std::vector<std::string>{"extract", s.img, s.dir.path(), "test.img"};
         },
         1,
         text(denied)},
        {"an entry named like the directory file, extracted beside it",
         {"test.dir"},
         [](Scene& s) {
             s.chosen = s.dir.path();
             return std::vector<std::string>{"extract", s.img, s.dir.path()};
         },
         1,
         text(denied)},
        {"an entry name holding a control byte",
         {"a\x1b[2J"},
         [](Scene& s) {
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1,
         text("Nom de fichier incorrect.\n")},
        {"a chosen folder that is itself a symlink", plain,
         [](Scene& s) {
             fs::create_symlink(s.out, s.dir / "link");
             return std::vector<std::string>{"extract", s.img, s.dir / "link", "b"};
         },
         0, text(""), "Fichier(s) extrait.\n"},
        {"a data file that is a FIFO, listed", plain,
         [](Scene& s) {
             fs::remove(s.img);
             ::mkfifo(s.img.c_str(), 0644);
             return std::vector<std::string>{"list", s.img};
         },
         1, [](const Scene& s) { return "Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + s.img + "]\n"; }},
        {"a data file that is a FIFO, extracted", plain,
         [](Scene& s) {
             fs::remove(s.img);
             ::mkfifo(s.img.c_str(), 0644);
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1, [](const Scene& s) { return "Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + s.img + "]\n"; }},
        {"a data file that is a folder", plain,
         [](Scene& s) {
             fs::remove(s.img);
             fs::create_directory(s.img);
             return std::vector<std::string>{"add", s.img, s.source};
         },
         1, [](const Scene& s) { return "Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + s.img + "]\n"; }},
        {"a directory file that is a FIFO", plain,
         [](Scene& s) {
             fs::remove(s.dirFile);
             ::mkfifo(s.dirFile.c_str(), 0644);
             return std::vector<std::string>{"list", s.img};
         },
         1, [](const Scene& s) { return "Impossibler de trouver le fichier DIR!\n\n[" + s.dirFile + "]\n"; }},
        {"the data file added to itself", plain,
         [](Scene& s) {
             return std::vector<std::string>{"add", s.img, s.img};
         },
         1, [](const Scene& s) { return "Le fichier '" + s.img + "' est un des deux fichiers de l'archive.\n"; }},
        {"the directory file added to its archive", plain,
         [](Scene& s) {
             return std::vector<std::string>{"add", s.img, s.dirFile};
         },
         1, [](const Scene& s) { return "Le fichier '" + s.dirFile + "' est un des deux fichiers de l'archive.\n"; }},
        {"the directory file given as the archive", plain,
         [](Scene& s) {
             return std::vector<std::string>{"add", s.dirFile, s.source};
         },
         1,
         [](const Scene& s) {
             return "Le fichier " + s.dirFile + " est le fichier DIR d'une archive : nommez son fichier IMG.\n";
         }},
        {"an entry replaced by the directory file", plain,
         [](Scene& s) {
             return std::vector<std::string>{"replace", s.img, "b", s.dirFile};
         },
         1, [](const Scene& s) { return "Le fichier '" + s.dirFile + "' est un des deux fichiers de l'archive.\n"; }},
        {"a FIFO to add", plain,
         [](Scene& s) {
             ::mkfifo((s.dir / "pipe").c_str(), 0644);
             return std::vector<std::string>{"add", s.img, s.dir / "pipe"};
         },
         1, [](const Scene& s) { return "Pas un fichier ordinaire : " + s.dir / "pipe" + "\n"; }},
        {"a device to add", plain,
         [](Scene& s) {
             return std::vector<std::string>{"add", s.img, "/dev/zero"};
         },
         1, text("Pas un fichier ordinaire : /dev/zero\n")},
        {"a replaced entry whose size reaches past 2 GiB", plain,
         [](Scene& s) {
             test::ArchiveBuilder huge;
             huge.img = std::string(2048, 'h');
             huge.Record("huge", 0, 0x7FFFFFFF);
             s.img = huge.Write(s.dir.path());
             return std::vector<std::string>{"replace", s.img, "huge", s.source};
         },
         1, text("L'entrée #0 'huge' dépasse la fin du fichier IMG.\n")},
        {"an add to a data file of 2 GiB less one sector", plain,
         [](Scene& s) {
             Sparse(s.img, (off_t{1} << 31) - 2048);
             return std::vector<std::string>{"add", s.img, s.source};
         },
         1, text("Erreur E/S 131.\n")},
        {"a sparse directory file of 2 GiB", plain,
         [](Scene& s) {
             Sparse(s.dirFile, off_t{1} << 31);
             return std::vector<std::string>{"list", s.img};
         },
         1,
         [](const Scene& s) {
             return "Fichier DIR trop grand : une archive compte au plus 2097152 entrées.\n\n[" + s.dirFile + "]\n";
         }},
        {"a directory file of 2^36 + 32 bytes", plain,
         [](Scene& s) {
             Sparse(s.dirFile, (off_t{1} << 36) + 32);
             return std::vector<std::string>{"extract", s.img, s.out};
         },
         1,
         [](const Scene& s) {
             return "Fichier DIR trop grand : une archive compte au plus 2097152 entrées.\n\n[" + s.dirFile + "]\n";
         }},
        {"a disk file name with an overlong UTF-8 slash", plain,
         [](Scene& s) {
             test::WriteAll(s.dir / "a\xC0\xAF"
                                    "b.txd",
                            "x");
             return std::vector<std::string>{"add", s.img,
                                             s.dir / "a\xC0\xAF"
                                                     "b.txd"};
         },
         1, text("Le nom 'a\\xC0\\xAFb.txd' n'est pas un texte UTF-8 valide.\n")},
        {"a selector that Windows-1252 cannot hold",
         {"?"},
         [](Scene& s) {
             return std::vector<std::string>{"delete", s.img, "ā"};
         },
         1,
         text("Le nom 'ā' ne peut pas s'écrire en Windows-1252.\n")},
        {"a full standard output", plain,
         [](Scene& s) {
             s.options.outPath = "/dev/full";
             return std::vector<std::string>{"list", s.img, "--json"};
         },
         1, text("Erreur d'écriture sur la sortie standard : Disque plein.\n")},
        {"a file-size limit while adding", plain,
         [](Scene& s) {
             test::WriteAll(s.source, test::Pattern(20000, 3));
             s.options.fileSizeLimit = 4 * 2048 + 100;  // the data file goes back to its four sectors
             return std::vector<std::string>{"add", s.img, s.source};
         },
         1, text("Disque plein.\n")},
        {"a file-size limit while adding to a one-file archive", plain,
         [](Scene& s) {
             MakeVer2(s, {{.offset = 1, .streamingSize = 1, .name = "a"}}, 2);
             test::WriteAll(s.source, test::Pattern(20000, 3));
             s.options.fileSizeLimit = 3 * 2048 + 100;
             return std::vector<std::string>{"add", s.img, s.source};
         },
         1, text("Disque plein.\n")},
        {"a file-size limit while saving the replaced bytes", plain,
         [](Scene& s) {
             s.options.fileSizeLimit = 1000;  // the undo record is cut short; nothing of it may stay
             return std::vector<std::string>{"replace", s.img, "d", s.source};
         },
         1, text("Disque plein.\n")},
    };
}

// The checks are EXPECTs, so a failing row is reported and the remaining ones still run.
TEST(HostileTest, EveryCaseEndsInTimeWithItsTextAndChangesNothingOutsideTheChosenPlace)
{
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.title);
        Scene scene(c.names);
        // Runs before any state is recorded, so the links, FIFOs and rewritten archives it makes
        // belong to the "before" picture.
        std::vector<std::string> args = c.setUp(scene);
        if (scene.chosen.empty())
            scene.chosen = scene.out;
        // Gives no text for a path that is missing, is no regular file or has 1 MiB or more. The
        // type test comes first because reading a FIFO would hang the test.
        auto smallFile = [](const std::string& path) {
            return fs::is_regular_file(path) && fs::file_size(path) < (1u << 20) ? ReadAll(path) : "";
        };
        // Kept apart from the snapshot, which leaves out the archive when the chosen folder is the
        // archive's own.
        std::string imgBefore = smallFile(scene.img);
        std::string dirBefore = smallFile(scene.dirFile);
        auto before = Snapshot(scene.dir.path(), scene.chosen);
        args.insert(args.begin(), DUNVIK_CLI);
        // Turns a command that hangs into a reported timeout instead of a stuck test run.
        scene.options.timeoutSeconds = 10;
        test::ProcessResult result = test::RunProcess(args, scene.options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err(scene));
        EXPECT_EQ(result.out, c.out);
        // Comparing with an empty list, rather than checking for emptiness, makes a failure print
        // the paths that changed.
        EXPECT_EQ(Changed(before, Snapshot(scene.dir.path(), scene.chosen)), std::vector<std::string>{});
        // Empty means there was nothing to compare, as with a FIFO, a folder or a very large file.
        if (!imgBefore.empty() && scene.chosen != scene.img) {
            EXPECT_EQ(ReadAll(scene.img), imgBefore);
        }
        if (!dirBefore.empty()) {
            EXPECT_EQ(ReadAll(scene.dirFile), dirBefore);
        }
    }
}

}  // namespace
}  // namespace dunvik
