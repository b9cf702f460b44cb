#include "command_line.h"

#include "archive/format_table.h"
#include "command_table.h"
#include "option_table.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <iterator>

namespace dunvik {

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
        // --game may name its game after "=", --format its format; --name and --form must name the mod
        // or the form so.
        std::size_t equals = arg.find('=');
        const OptionInfo* info = OptionNamed(arg.substr(0, equals));
        bool needsValue = info && (info->option == Option::Name || info->option == Option::Form);
        if (info && equals != std::string::npos && info->option == Option::Game)
            call.game = arg.substr(equals + 1);
        else if (needsValue && equals != std::string::npos && info->option == Option::Name)
            call.name = arg.substr(equals + 1);
        else if (info && equals != std::string::npos && info->option == Option::TextureFormat)
            call.textureFormat = arg.substr(equals + 1);
        else if ((equals != std::string::npos && !needsValue) || (needsValue && equals == std::string::npos))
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
