// Writes a synthetic archive for the whole-process benchmarks:
//   make_archive OUT.img ENTRIES MAX_SECTORS_PER_ENTRY [--empty-data]
#include "archive/text.h"
#include "platform/file.h"
#include "synthetic_archive.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: make_archive OUT.img ENTRIES MAX_SECTORS [--empty-data]\n");
        return 2;
    }
    std::string img = argv[1];
    auto entries = dunvik::bench::SyntheticDirectory(std::stoi(argv[2]), std::stoi(argv[3]));
    dunvik::bench::WriteDirectory(dunvik::DirPathFor(img), entries);
    if (argc == 5)
        dunvik::File::Create(img).Close();
    else
        dunvik::bench::WriteData(img, entries);
    return 0;
}
