#include "texture_commands.h"

#include "archive/archive.h"
#include "archive/text.h"
#include "content/dictionary_edit.h"
#include "game/game_view.h"
#include "platform/cp1252.h"
#include "selectors.h"
#include "usecases/edit_textures.h"

namespace dunvik {
namespace {

// The choices of the command line; `auto`, the default, leaves the format to the use case.
TextureChoice ChoiceOf(const Invocation& call)
{
    TextureChoice choice;
    if (call.Has(Option::TextureFormat) && call.textureFormat != "auto")
        choice.format = ParseTextureFormat(call.textureFormat);
    if (call.Has(Option::Mipmaps))
        choice.mipmaps = true;
    if (call.Has(Option::NoMipmaps))
        choice.mipmaps = false;
    choice.resize = call.Has(Option::Resize);
    return choice;
}

std::vector<std::string> Cp1252Names(std::vector<std::string>::const_iterator first,
                                     std::vector<std::string>::const_iterator last)
{
    std::vector<std::string> names;
    for (; first != last; ++first)
        names.push_back(NameToCp1252(*first));
    return names;
}

}  // namespace

void CheckTexturePut(const Invocation& call)
{
    if (call.Has(Option::TextureFormat) && call.textureFormat != "auto" && !ParseTextureFormat(call.textureFormat))
        throw UsageError{"Format de texture inconnu : '" + PrintableUtf8(call.textureFormat) +
                         "' (auto, dxt1, dxt3, dxt5, 8888, 888, 565, 1555, 4444, pal8 ou pal4)."};
    if (call.Has(Option::Mipmaps) && call.Has(Option::NoMipmaps))
        throw UsageError{"--mipmaps et --no-mipmaps ne vont pas ensemble."};
    if (call.Has(Option::Game) && !call.Has(Option::NewDictionary))
        throw UsageError{"--game ne sert qu'avec --new : un dictionnaire qui existe garde son jeu."};
    if (call.Has(Option::Game) && !ParseGame(call.game))
        throw UsageError{"Jeu inconnu : '" + PrintableUtf8(call.game) + "' (III, VC ou SA)."};
    if (call.Has(Option::NewDictionary))
        RequireEntryName(NameToCp1252(call.words[1]), FormatFor(ResolveArchivePaths(call.words[0])));
    else
        CheckSelectors({call.words[1]});
    for (auto file = call.words.begin() + 2; file != call.words.end(); ++file) {
        RequireRegularFile(*file);
        TextureNameOfFile(*file);
    }
}

int RunTexturePut(Context& context)
{
    const Invocation& call = context.call;
    Archive archive = context.OpenArchiveToChange();
    std::vector<std::string> files(call.words.begin() + 2, call.words.end());
    if (call.Has(Option::NewDictionary)) {
        std::optional<Game> game;
        if (call.Has(Option::Game))
            game = ParseGame(call.game);
        PutTexturesInNewDictionary(archive, NameToCp1252(call.words[1]), game, files, ChoiceOf(call));
    } else {
        PutTextures(archive, SelectOne(archive, call.words[1]), TextureFiles(files), ChoiceOf(call));
    }
    return 0;
}

void CheckTextureRemove(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    Cp1252Names(call.words.begin() + 2, call.words.end());
}

int RunTextureRemove(Context& context)
{
    const Invocation& call = context.call;
    Archive archive = context.OpenArchiveToChange();
    RemoveTextures(archive, SelectOne(archive, call.words[1]), Cp1252Names(call.words.begin() + 2, call.words.end()));
    return 0;
}

void CheckTextureRename(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    Cp1252Names(call.words.begin() + 2, call.words.end());
}

int RunTextureRename(Context& context)
{
    const Invocation& call = context.call;
    Archive archive = context.OpenArchiveToChange();
    RenameTexture(archive, SelectOne(archive, call.words[1]), NameToCp1252(call.words[2]), NameToCp1252(call.words[3]));
    return 0;
}

}  // namespace dunvik
