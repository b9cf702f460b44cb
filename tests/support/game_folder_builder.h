#pragma once
#include <map>
#include <string>
#include <vector>

namespace dunvik::test {

// Makes an archive at `imgPath` with the program itself (create, then add), holding one small file
// for each name, in order; folders on the way are made. Names equal but for case are added one by one.
void MakeGameArchive(const std::string& imgPath, const std::vector<std::string>& names, bool ver2 = false);

// Writes `root`/`relative` (folders on the way made) with exactly `bytes`.
void WriteGameFile(const std::string& root, const std::string& relative, const std::string& bytes);

// What a game folder holds as a user sees it: each file's bytes by its path relative to `root`, and
// for an archive (its .img, whose .dir goes with it), each entry's data as "models/gta3.img:NAME".
// Entry order and data layout are left out.
std::map<std::string, std::string> GameFolderContents(const std::string& root);

}  // namespace dunvik::test
