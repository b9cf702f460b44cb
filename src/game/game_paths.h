#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dunvik {

// A path the game names, as found on disk.
struct FoundPath {
    std::string path;    // on disk; from the first part not found on, the parts as written
    bool found = false;  // every part was found
};

// Finds the files a game folder's data files name, as the game does on a system whose names ignore
// case: each part of the path is the exact name when there is one, else the only name of its folder
// that equals it with ASCII case ignored. Each folder is listed once, however many lines name
// something in it, so that thousands of lines naming missing files cost one listing.
class GamePaths {
public:
    // `root` ends with "/".
    explicit GamePaths(std::string root);

    const std::string& Root() const { return root_; }

    // The file `gamePath` names ("MODELS\GTA3.IMG", backslashes or slashes, Windows-1252), below the root.
    FoundPath Find(std::string_view gamePath);
    // The same for parts already split and in UTF-8.
    FoundPath Find(const std::vector<std::string>& parts);

private:
    // The names of the folder, by their upper-case form; listed the first time it is asked for.
    const std::unordered_map<std::string, std::vector<std::string>>& NamesIn(const std::string& folder);

    std::string root_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> folders_;
};

// The parts of a path as a data file writes it (backslashes or slashes), UTF-8, without "." parts.
std::vector<std::string> GamePathParts(std::string_view gamePath);

// The path as texts show it: the data file's own case, "/" for its backslashes, UTF-8.
std::string ShownGamePath(std::string_view gamePath);

}  // namespace dunvik
