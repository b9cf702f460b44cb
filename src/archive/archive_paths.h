#pragma once
#include <string>

namespace dunvik {

// The two files of an archive as the commands change them: when either path is a symbolic link,
// both are the files the links name (so that the archive that other programs read through the links
// is the one changed, and the links stay), in absolute form.
struct ArchivePaths {
    std::string img;
    std::string dir;
};
// The data file at `imgPath` and the directory beside it (found as the open finds it).
ArchivePaths ResolveArchivePaths(const std::string& imgPath);

}  // namespace dunvik
