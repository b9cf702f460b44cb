#include "model_textures.h"

#include "archive/text.h"
#include "content/content_error.h"
#include "platform/ascii.h"

#include <algorithm>

namespace dunvik {

std::optional<std::int32_t> DictionaryOfModel(const Archive& archive, std::int32_t model)
{
    std::string name(archive.Entry(model).Name());
    std::vector<std::int32_t> named = archive.EntriesNamed(name.substr(0, name.rfind('.')) + ".txd");
    if (named.empty())
        return std::nullopt;
    return named.front();
}

ModelTextures CompareModelTextures(const Model& model, const std::string& dictionaryName,
                                   const std::function<std::vector<std::uint8_t>()>& readDictionary)
{
    ModelTextures result;
    result.dictionaryName = dictionaryName;
    std::vector<std::string> held;
    if (!dictionaryName.empty()) {
        try {
            for (const TextureInfo& texture : ReadTextureDictionary(readDictionary()).textures)
                held.push_back(AsciiUpperText(texture.name));
            result.dictionaryRead = true;
        } catch (const ContentError& error) {
            result.dictionaryError = std::string("endommagé : ") + error.what();
        } catch (const std::exception& error) {
            result.dictionaryError = "illisible : " + ErrorBoxText(error);
        }
    }
    for (const std::string& name : model.textures)
        result.textures.push_back(
            {name, result.dictionaryRead && std::find(held.begin(), held.end(), AsciiUpperText(name)) == held.end()});
    return result;
}

}  // namespace dunvik
