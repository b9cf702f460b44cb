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
    {Option::Game, "--game", "ajoute la vue du jeu (--game=III, VC ou SA ; sans valeur, le jeu que montre l'archive)"},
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
