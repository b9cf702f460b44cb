#pragma once
#include "archive/archive.h"
#include "content/renderware.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// The dictionary a model's textures are looked for in: the entry named as the model up to its last
// ".", with ".txd" (ASCII case ignored), the first of them; none when the archive has none.
std::optional<std::int32_t> DictionaryOfModel(const Archive& archive, std::int32_t model);

// A model's textures beside its dictionary.
struct ModelTextures {
    struct Texture {
        std::string name;  // Windows-1252, as the model's material names it
        bool missing = false;
    };
    std::string dictionaryName;   // Windows-1252; empty when there is no dictionary
    std::string dictionaryError;  // why it could not be read: "endommagé : " or "illisible : " and the reason
    bool dictionaryRead = false;
    std::vector<Texture> textures;  // in the model's order; missing only where the dictionary was read
};

// Which of the model's textures the dictionary `dictionaryName` lacks, names compared with ASCII case
// ignored. `readDictionary` gives its bytes; nothing is asked when the name is empty. A dictionary that
// cannot be read or is damaged is told, and marks none.
ModelTextures CompareModelTextures(const Model& model, const std::string& dictionaryName,
                                   const std::function<std::vector<std::uint8_t>()>& readDictionary);

}  // namespace dunvik
