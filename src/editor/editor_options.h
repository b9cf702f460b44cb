#pragma once
#include "archive/entry_order.h"

#include <string>

namespace dunvik {

// What the editing flows remember from one command to the next, and the settings keep from one run
// to the next. Folders end with "/".
struct EditorOptions {
    SortOrder SortType = SortOrder::Directory;
    std::string LastFileDir;
    std::string LastOpenDir;
    std::string LastFindStr;  // UTF-8, as typed
};

}  // namespace dunvik
