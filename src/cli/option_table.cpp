#include "option_table.h"

#include "archive/format_table.h"

#include <algorithm>
#include <iterator>

namespace dunvik {
namespace {

// The forms that --form names, from the format table.
const std::string FormHelp = "la forme de l'archive, une ligne de la table des formes : " + CreatableFormNames(", ");

const OptionInfo OptionTable[] = {
    {Option::ByName, "--by-name", "dans l'ordre des noms plutôt que dans celui du répertoire"},
    {Option::Raw, "--raw", "chaque entrée comme une ligne de la liste du programme"},
    {Option::Json, "--json", "un tableau JSON"},
    {Option::DryRun, "--dry-run", "dit ce qui serait fait, sans rien changer"},
    {Option::Ver2, "--ver2", "un seul fichier au format de San Andreas (--form=ver2)"},
    {Option::Form, "--form", FormHelp},
    {Option::Types, "--types", "ajoute le type de chaque entrée, lu dans ses octets"},
    {Option::Game, "--game",
     "le jeu, III, VC ou SA : check y ajoute la vue du jeu (sans valeur, le jeu que montre l'archive), "
     "texture-put --new en fait le jeu du nouveau dictionnaire"},
    {Option::NewDictionary, "--new", "SELECTEUR est le nom d'une nouvelle entrée de dictionnaire"},
    {Option::TextureFormat, "--format",
     "--format=auto, dxt1, dxt3, dxt5, 8888, 888, 565, 1555, 4444, pal8 ou pal4 (auto : DXT1 pour une image opaque, "
     "DXT3 avec alpha, DXT5 pour un alpha dégradé dans San Andreas)"},
    {Option::Mipmaps, "--mipmaps", "les niveaux réduits jusqu'à 1x1 (pour une nouvelle texture : par défaut)"},
    {Option::NoMipmaps, "--no-mipmaps", "un seul niveau"},
    {Option::Resize, "--resize", "met à l'échelle des puissances de deux les côtés qui n'en sont pas"},
    {Option::Conflicts, "--conflicts", "les noms que plusieurs archives portent, et la copie que le jeu utilise"},
    {Option::Name, "--name", "le nom du mod (--name=NOM ; sinon celui de son dossier)"},
    {Option::Check, "--check", "vérifie le jeu tel qu'il se charge : IDE, IPL, modèles, dictionnaires et textures"},
    {Option::Force, "--force", "remet aussi ce qu'un autre programme a changé depuis l'installation"},
};

}  // namespace

const OptionInfo& InfoOf(Option option)
{
    return *std::find_if(std::begin(OptionTable), std::end(OptionTable),
                         [&](const OptionInfo& info) { return info.option == option; });
}

const OptionInfo* OptionNamed(std::string_view name)
{
    auto found = std::find_if(std::begin(OptionTable), std::end(OptionTable),
                              [&](const OptionInfo& info) { return info.name == name; });
    return found == std::end(OptionTable) ? nullptr : found;
}

}  // namespace dunvik
