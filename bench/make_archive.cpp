// Writes a synthetic archive for the whole-process benchmarks:
//   make_archive OUT.img ENTRIES MAX_SECTORS_PER_ENTRY [--empty-data] [--ver2]
// With --ver2, the archive is one VER2 file instead of a .img/.dir pair.
#include "archive/text.h"
#include "platform/file.h"
#include "synthetic_archive.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    bool emptyData = false, ver2 = false, wrong = argc < 4;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        emptyData |= option == "--empty-data";
        ver2 |= option == "--ver2";
        wrong |= option != "--empty-data" && option != "--ver2";
    }
    if (wrong) {
        std::fprintf(stderr, "usage: make_archive OUT.img ENTRIES MAX_SECTORS [--empty-data] [--ver2]\n");
        return 2;
    }
    std::string img = argv[1];
    auto entries = dunvik::bench::SyntheticDirectory(std::stoi(argv[2]), std::stoi(argv[3]));
    if (ver2) {
        dunvik::bench::WriteVer2(img, entries, emptyData);
        return 0;
    }
    dunvik::bench::WriteDirectory(dunvik::DirPathFor(img), entries);
    if (emptyData)
        dunvik::File::Create(img).Close();
    else
        dunvik::bench::WriteData(img, entries);
    return 0;
}
