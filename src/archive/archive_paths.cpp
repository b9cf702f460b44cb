#include "archive_paths.h"

#include "platform/file.h"
#include "text.h"

namespace dunvik {

ArchivePaths ResolveArchivePaths(const std::string& imgPath)
{
    ArchivePaths paths{imgPath, FindFileIgnoringAsciiCase(DirPathFor(imgPath))};
    if (IsSymbolicLink(paths.img) || IsSymbolicLink(paths.dir))
        for (std::string* path : {&paths.img, &paths.dir})
            if (FileExists(*path))
                *path = ResolveLinks(*path);
    return paths;
}

}  // namespace dunvik
