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

#include <cstdint>
#include <map>
#include <utility>

namespace dunvik::test {

// Makes an archive at `imgPath` holding each (name, bytes) in order, as MakeGameArchive does; an
// archive there (its .img and .dir) is replaced.
void MakeGameArchiveWith(const std::string& imgPath, const std::vector<std::pair<std::string, std::string>>& entries,
                         bool ver2 = false);

// A whole game folder as the shared facts describe one, built from text: its data files, item
// definitions, placements and loose files (`files`, relative path to bytes) and the entries of its
// archives (`archives`, relative path to entries). San Andreas's built-in gta_int.img and player.img
// are made (empty, one file each) when not given. Names and stamps are the caller's. Written again,
// each file and archive it names is replaced.
struct WholeGame {
    std::map<std::string, std::string> files;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> archives;
};
void WriteWholeGame(const std::string& root, const WholeGame& game, bool sanAndreas);

// A model whose materials use `textures`, and a dictionary holding them, made for the game whose
// library stamp is `stamp`.
std::string ModelUsing(const std::vector<std::string>& textures, std::uint32_t stamp);
std::string DictionaryHolding(const std::vector<std::string>& textures, std::uint32_t stamp);
// A San Andreas binary placement ("bnry") of instances and parked cars of those IDs.
std::string BinaryPlacementOf(const std::vector<std::int32_t>& instances, const std::vector<std::int32_t>& cars);

}  // namespace dunvik::test
