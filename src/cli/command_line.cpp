#include "command_line.h"

#include "archive/format_table.h"
#include "command_table.h"
#include "platform/cp1252.h"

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
};

const OptionInfo* Named(std::string_view name)
{
    auto found = std::find_if(std::begin(OptionTable), std::end(OptionTable),
                              [&](const OptionInfo& info) { return info.name == name; });
    return found == std::end(OptionTable) ? nullptr : found;
}

}  // namespace

const OptionInfo& InfoOf(Option option)
{
    return *std::find_if(std::begin(OptionTable), std::end(OptionTable),
                         [&](const OptionInfo& info) { return info.option == option; });
}

Invocation Parse(const Command& command, const std::vector<std::string>& args)
{
    Invocation call;
    bool formatGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            call.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --game may name its game after "=", --form must name its form there.
        std::size_t equals = arg.find('=');
        const OptionInfo* info = Named(arg.substr(0, equals));
        if (info && equals != std::string::npos && info->option == Option::Game)
            call.game = arg.substr(equals + 1);
        else if (info && info->option == Option::Form && equals == std::string::npos)
            info = nullptr;
        else if (equals != std::string::npos && !(info && info->option == Option::Form))
            info = nullptr;
        if (!info || !command.Takes(info->option))
            throw UsageError{"Option inconnue pour " + std::string(command.name) + " : " + PrintableUtf8(arg)};
        if (info->option == Option::Form || info->option == Option::Ver2) {
            std::string form = info->option == Option::Ver2 ? "ver2" : arg.substr(equals + 1);
            if (!call.form.empty())
                throw UsageError{"Une seule forme d'archive à la fois : --form=NOM ou --ver2."};
            if (!IsCreatableFormName(form))
                throw UsageError{"Forme d'archive inconnue : " + PrintableUtf8(form) +
                                 " (formes : " + CreatableFormNames(", ") + ")."};
            call.form = form;
        }
        if (info->option == Option::Raw || info->option == Option::Json) {
            if (formatGiven)
                throw UsageError{"Un seul format de sortie à la fois : --raw ou --json."};
            formatGiven = true;
            call.format = info->option == Option::Raw ? Format::Raw : Format::Json;
        }
        call.options.push_back(info->option);
    }
    if (call.Has(Option::Types) && call.format == Format::Raw)
        throw UsageError{"--types ne va pas avec --raw, dont chaque ligne est celle de la fenêtre."};
    if (call.words.size() < command.leastWords)
        throw UsageError{"Il manque des arguments à la commande " + std::string(command.name) + "."};
    if (call.words.size() > command.mostWords)
        throw UsageError{"Trop d'arguments pour la commande " + std::string(command.name) + "."};
    return call;
}

}  // namespace dunvik
