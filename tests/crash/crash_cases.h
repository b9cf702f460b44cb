#pragma once
// What the kill harness and the power-cut harness share: the archive every case starts from, the
// states each changing command may leave, and how an archive on disk is read back as a user sees it.
#include "archive/dir_entry.h"
#include "support/temp_dir.h"

#include <set>
#include <string>
#include <vector>

namespace dunvik::crash {

// An entry as a user extracting it would see it: its name and the bytes of its sectors.
struct Stored {
    std::string name;
    std::string bytes;
    bool operator==(const Stored&) const = default;
};
using Contents = std::vector<Stored>;

// The bytes padded to whole sectors.
std::string Sectors(std::string bytes);
// The entries of the archive test.img/test.dir in `folder`, in directory order; without test.dir,
// those of the one-file archive test.img, read by the layout's own reader, not the program's.
Contents ReadContents(const std::string& folder);
std::string Describe(const Contents& contents);
// Where the data that the archive's records name end (for one file, at least its directory's end).
std::size_t NamedDataEnd(const std::string& folder);
// A call's text with the archive's folder left out, the same for every copy of the archive.
std::string InFolder(std::string text, const std::string& folder);
std::set<std::string> FolderNames(const std::string& folder);

// The archive every case starts from: a texture dictionary (beta.txd, one 2x2 texture "tex"), holes between entries, offsets out of directory order,
// two entries sharing sectors, an empty entry, a data file ending part-way through a sector, and
// a byte pattern of its own in every sector. As one VER2 file, its data come after the directory,
// which empty entries make longer than a page, so that a kill can tear its write, and fill to
// where the three files of the add take it into the next sector, over the first entry's data.
struct Fixture {
    bool ver2;
    std::string img;
    std::vector<TDirEntry> records;
    Contents contents;

    explicit Fixture(bool ver2);
    void Write(const std::string& folder) const;
};
const Fixture& TheFixture(bool ver2 = false);

// The files that add and replace take, in a folder of their own; and the pictures that texture-put
// takes, the first small enough for its dictionary to stay in its sector, the second not.
struct Sources {
    test::TempDir folder;
    std::string first = folder / "new1.dff", empty = folder / "new2.txd", whole = folder / "new3.col";
    std::string smallPicture = folder / "tex.png", largePicture = folder / "large/tex.png";
    Sources();
};

struct Scenario {
    std::vector<std::string> args;  // after the command's name and the archive
    // Every state the archive may show after a kill, the state of a finished command last.
    std::vector<Contents> allowed;
    // When not empty, the directory file must be exactly one of these after a kill.
    std::vector<std::string> allowedDirs;
    std::string command;  // the companion's command, when the case's name is not it
};

Contents Without(Contents contents, const std::set<std::string>& names);
// What `command` is given and may leave when started on the fixture.
Scenario MakeScenario(const std::string& command, const Sources& sources, bool ver2 = false);

}  // namespace dunvik::crash
