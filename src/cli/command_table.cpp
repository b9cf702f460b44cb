#include "command_table.h"

#include "archive/format_table.h"
#include "archive_commands.h"
#include "content_commands.h"
#include "game_command.h"
#include "option_table.h"
#include "texture_commands.h"

#include <algorithm>

namespace dunvik {

// One row per command; its work lives in the file that declares its functions.
const std::vector<Command>& Commands()
{
    static const std::string createSynopsis = "ARCHIVE.img [--form=" + CreatableFormNames("|") + "]";
    static const std::vector<Command> table = {
        {.name = "list",
         .synopsis = "ARCHIVE.img [--by-name] [--types] [--raw | --json]",
         .summary = "Liste les entrées de l'archive, dans l'ordre du répertoire.",
         .options = {Option::ByName, Option::Types, Option::Raw, Option::Json},
         .run = RunList},
        {.name = "find",
         .synopsis = "ARCHIVE.img TEXTE [--by-name] [--raw | --json]",
         .summary = "Liste les entrées dont le nom contient TEXTE (lettres ASCII sans distinction de casse).",
         .leastWords = 2,
         .mostWords = 2,
         .wordKinds = {WordKind::Archive, WordKind::Text},
         .options = {Option::ByName, Option::Raw, Option::Json},
         .check = CheckFind,
         .run = RunFind},
        {.name = "extract",
         .synopsis = "ARCHIVE.img DOSSIER [SELECTEUR...]",
         .summary = "Extrait les entrées choisies (toutes, sans SELECTEUR) dans DOSSIER.",
         .leastWords = 2,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::Folder, WordKind::Selector},
         .check = CheckExtract,
         .run = RunExtract,
         .finalText = "Fichier(s) extrait."},
        {.name = "add",
         .synopsis = "ARCHIVE.img FICHIER...",
         .summary = "Ajoute les fichiers à la fin de l'archive, dans l'ordre donné.",
         .leastWords = 2,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::File},
         .check = CheckAdd,
         .run = RunAdd,
         .finalText = "Fichier(s) ajouté."},
        {.name = "replace",
         .synopsis = "ARCHIVE.img SELECTEUR FICHIER",
         .summary = "Remplace les données d'une entrée par un fichier qui n'est pas plus gros.",
         .leastWords = 3,
         .mostWords = 3,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::File},
         .check = CheckReplace,
         .run = RunReplace,
         .finalText = "Fichier remplacé."},
        {.name = "rename",
         .synopsis = "ARCHIVE.img SELECTEUR NOUVEAU_NOM",
         .summary = "Donne un nouveau nom à une entrée.",
         .leastWords = 3,
         .mostWords = 3,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::Text},
         .check = CheckRename,
         .run = RunRename,
         .finalText = "Fichier renommé."},
        {.name = "delete",
         .synopsis = "ARCHIVE.img SELECTEUR...",
         .summary = "Retire les entrées choisies du répertoire, toutes ou aucune.",
         .leastWords = 2,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::Selector},
         .check = CheckDelete,
         .run = RunDelete,
         .finalText = "Fichier(s) supprimé."},
        {.name = "rebuild",
         .synopsis = "ARCHIVE.img",
         .summary = "Récrit l'archive avec les seules données de ses entrées, serrées.",
         .run = RunRebuild,
         .finalText = "Archive reconstruite."},
        {.name = "check",
         .synopsis = "ARCHIVE.img [--game[=III|VC|SA]] [--json]",
         .summary =
             "Dit ce qui gênerait un utilisateur ou le jeu, sans rien changer (code 1 s'il trouve quelque chose).",
         .options = {Option::Game, Option::Json},
         .run = RunCheck},
        {.name = "import",
         .synopsis = "ARCHIVE.img SOURCE... [--dry-run]",
         .summary = "Installe des fichiers (ou les fichiers de dossiers) en une seule étape : ceux qui portent le nom "
                    "d'une entrée la remplacent, les autres sont ajoutés.",
         .leastWords = 2,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::File},
         .options = {Option::DryRun},
         .run = RunImport,
         .finalText = "Fichier(s) importé(s)."},
        {.name = "create",
         .synopsis = createSynopsis,
         .summary = "Crée une archive vide, sans jamais rien remplacer.",
         .options = {Option::Form, Option::Ver2},
         .run = RunCreate,
         .finalText = "Archive créée."},
        {.name = "show",
         .synopsis = "ARCHIVE.img SELECTEUR [--json]",
         .summary = "Dit ce que contient une entrée : son type lu dans ses octets, le jeu pour lequel elle a été faite "
                    "et son résumé.",
         .leastWords = 2,
         .mostWords = 2,
         .wordKinds = {WordKind::Archive, WordKind::Selector},
         .options = {Option::Json},
         .check = CheckShow,
         .run = RunShow},
        {.name = "textures",
         .synopsis = "ARCHIVE.img SELECTEUR DOSSIER",
         .summary = "Écrit chaque texture d'un dictionnaire en PNG dans DOSSIER (le plus grand niveau).",
         .leastWords = 3,
         .mostWords = 3,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::Folder},
         .check = CheckTextures,
         .run = RunTextures,
         .finalText = "Texture(s) extraite(s)."},
        {.name = "texture-put",
         .synopsis = "ARCHIVE.img SELECTEUR PNG... [--new] [--game=III|VC|SA] [--format=F] [--mipmaps|--no-mipmaps] "
                     "[--resize]",
         .summary = "Met des images PNG dans un dictionnaire de textures : celle qui porte le nom d'une texture (sans "
                    "l'extension, casse ASCII ignorée) la remplace à sa place, les autres sont ajoutées à la fin.",
         .leastWords = 3,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::File},
         .options = {Option::NewDictionary, Option::Game, Option::TextureFormat, Option::Mipmaps, Option::NoMipmaps,
                     Option::Resize},
         .check = CheckTexturePut,
         .run = RunTexturePut,
         .finalText = "Texture(s) mise(s) dans le dictionnaire."},
        {.name = "texture-remove",
         .synopsis = "ARCHIVE.img SELECTEUR NOM...",
         .summary = "Retire d'un dictionnaire les textures nommées, toutes ou aucune.",
         .leastWords = 3,
         .mostWords = AnyNumber,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::Text},
         .check = CheckTextureRemove,
         .run = RunTextureRemove,
         .finalText = "Texture(s) supprimée(s)."},
        {.name = "texture-rename",
         .synopsis = "ARCHIVE.img SELECTEUR NOM NOUVEAU_NOM",
         .summary = "Donne un nouveau nom à une texture d'un dictionnaire.",
         .leastWords = 4,
         .mostWords = 4,
         .wordKinds = {WordKind::Archive, WordKind::Selector, WordKind::Text},
         .check = CheckTextureRename,
         .run = RunTextureRename,
         .finalText = "Texture renommée."},
        {.name = "game",
         .synopsis = "DOSSIER_DU_JEU [--conflicts] [--json]\nDOSSIER_DU_JEU --check [--json]\n"
                     "DOSSIER_DU_JEU snapshot | diff [--json]\nDOSSIER_DU_JEU register|unregister ARCHIVE.img\n"
                     "DOSSIER_DU_JEU install DOSSIER_DU_MOD [--name=NOM] [--dry-run]\nDOSSIER_DU_JEU mods [--json]\n"
                     "DOSSIER_DU_JEU uninstall NOM [--force]",
         .summary = "Dit quelles archives le jeu du dossier charge et dans quel ordre, ou, avec --conflicts, quelle "
                    "copie d'un nom il utilise ; --check vérifie le jeu tel qu'il se charge (code 1 s'il trouve "
                    "quelque chose) ; snapshot enregistre l'état du jeu et diff dit ce qui a changé depuis ; "
                    "register et unregister ajoutent ou retirent la ligne d'une archive dans le fichier de données "
                    "du jeu ; install installe un mod en gardant ce qu'il remplace, mods liste les mods installés, "
                    "uninstall en retire un et remet ce qu'il avait remplacé.",
         .mostWords = 3,
         .wordKinds = {WordKind::Folder, WordKind::Text, WordKind::Archive},
         .options = {Option::Conflicts, Option::Check, Option::Json, Option::Name, Option::DryRun, Option::Force},
         .check = CheckGame,
         .run = RunGame},
    };
    return table;
}

bool Command::Takes(Option option) const { return std::find(options.begin(), options.end(), option) != options.end(); }

WordKind Command::KindOfWord(std::size_t position) const { return wordKinds[std::min(position, wordKinds.size() - 1)]; }

const Command* FindCommand(std::string_view name)
{
    const std::vector<Command>& commands = Commands();
    auto found = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

namespace {

const char* const SelectorHelp =
    "SELECTEUR : #N pour l'entrée d'index N, ou un nom (lettres ASCII sans distinction de casse).\n"
    "-- termine les options : les mots qui suivent sont des arguments.\n";

// "  dunvik-cli NAME    SYNOPSIS" for each form of the command, names aligned on the longest usual one.
std::string SynopsisLines(const Command& command, std::string_view indent)
{
    std::string name(command.name);
    name.append(name.size() < 7 ? 7 - name.size() : 0, ' ');
    std::string lines;
    std::string_view forms = command.synopsis;
    for (std::size_t end; !forms.empty(); forms.remove_prefix(std::min(end + 1, forms.size()))) {
        end = std::min(forms.find('\n'), forms.size());
        lines.append(indent).append("dunvik-cli ").append(name).append(" ").append(forms.substr(0, end)).append("\n");
    }
    return lines;
}

}  // namespace

std::string UsageText()
{
    std::string usage = "Utilisation :\n";
    for (const Command& command : Commands())
        usage += SynopsisLines(command, "  ");
    usage += "  dunvik-cli --help | --version | COMMANDE --help\n";
    return usage + SelectorHelp;
}

std::string CommandHelp(const Command& command)
{
    std::string help = "Utilisation :\n" + SynopsisLines(command, "  ");
    help.append(command.summary).append("\n");
    if (!command.options.empty()) {
        std::size_t width = 0;
        for (Option option : command.options)
            width = std::max(width, InfoOf(option).name.size());
        help += "Options :\n";
        for (Option option : command.options) {
            const OptionInfo& info = InfoOf(option);
            help.append("  ")
                .append(info.name)
                .append(width + 2 - info.name.size(), ' ')
                .append(info.help)
                .append("\n");
        }
    }
    if (std::find(command.wordKinds.begin(), command.wordKinds.end(), WordKind::Selector) != command.wordKinds.end())
        help += SelectorHelp;
    return help;
}

}  // namespace dunvik
