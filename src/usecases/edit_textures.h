#pragma once
#include "archive/archive.h"
#include "content/dictionary_edit.h"
#include "content/renderware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// Changing the textures of a dictionary entry, as both front ends do. Each change reads the
// dictionary, makes the new one in memory, and puts it as the entry's data in one change of the
// archive (in place when it fits the entry's sectors, else appended and published with the
// directory): all of it, or nothing. A refusal (ArchiveError) changes nothing.

// The texture a PNG file stands for: its file name without the extension, in Windows-1252.
std::string TextureNameOfFile(const std::string& path);

struct TexturePutCount {
    int replaced = 0;
    int added = 0;
};

// A PNG file and the texture it is put as (Windows-1252).
struct TextureFile {
    std::string path;
    std::string name;
};
// The PNG files, each as the texture its file name names.
std::vector<TextureFile> TextureFiles(const std::vector<std::string>& pngFiles);

// Puts each PNG file into the dictionary of entry `index`: the texture of the same name (ASCII
// case ignored) is replaced, keeping its place; any other is added at the end.
TexturePutCount PutTextures(Archive& archive, std::int32_t index, const std::vector<TextureFile>& files,
                            const TextureChoice& choice);
// The same into a new dictionary entry named `entryName` (Windows-1252), refused when one exists,
// made for `game` (else the game the archive shows; refused, asking for it, when it shows none).
void PutTexturesInNewDictionary(Archive& archive, const std::string& entryName, std::optional<Game> game,
                                const std::vector<std::string>& pngFiles, const TextureChoice& choice);
// Removes the named textures (Windows-1252); each must be there.
void RemoveTextures(Archive& archive, std::int32_t index, const std::vector<std::string>& names);
void RenameTexture(Archive& archive, std::int32_t index, const std::string& name, const std::string& newName);

// The game a new dictionary is made for when none is named, as `check --game` chooses it.
Game GameForNewDictionary(const Archive& archive);

}  // namespace dunvik
