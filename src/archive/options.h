#pragma once
#include <cstdint>
#include <string>

namespace dunvik {

// The user's settings, kept from one run to the next. Folders end with "/".
struct TOptions {
    bool AssocIMG = false;
    bool ShowSplash = false;
    std::uint8_t SortType = 0;  // 0 directory order, 1 name order
    std::string LastFileDir;
    std::string LastOpenDir;
    std::string LastFindStr;  // UTF-8, as typed
};

}  // namespace dunvik
