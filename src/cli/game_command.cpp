#include "game_command.h"

#include "archive/text.h"
#include "entry_output.h"
#include "game/game_folder.h"
#include "game/mods.h"
#include "game_whole_commands.h"
#include "platform/cp1252.h"
#include "platform/interruption.h"
#include "terminal.h"

#include <ostream>

namespace dunvik {
namespace {

const char* StateKind(ArchiveState state)
{
    switch (state) {
    case ArchiveState::Present: return "present";
    case ArchiveState::Missing: return "missing";
    case ArchiveState::NotAnArchive: return "not-an-archive";
    case ArchiveState::Damaged: return "damaged";
    case ArchiveState::InUse: return "in-use";
    }
    return "";
}

// "1 entrée", "2 entrées": French keeps 0 and 1 singular.
std::string Counted(std::size_t count, const std::string& singular)
{
    return std::to_string(count) + " " + singular + (count > 1 ? "s" : "");
}

void PrintArchives(const GameFolder& folder, const std::vector<SurveyedArchive>& archives, bool json, std::ostream& out)
{
    LimitReport limits = CheckLimits(folder, archives);
    if (json) {
        out << "{\"game\":" << JsonString(GameName(folder.game)) << ",\"archives\":[";
        for (std::size_t i = 0; i < archives.size(); ++i) {
            const SurveyedArchive& archive = archives[i];
            out << (i == 0 ? "\n" : ",\n") << "{\"path\":" << JsonString(archive.registration.shown)
                << ",\"origin\":" << JsonString(folder.Origin(archive.registration))
                << ",\"line\":" << JsonString(archive.registration.lineText)
                << ",\"form\":" << JsonString(archive.form ? archive.form->kind : "")
                << ",\"entries\":" << archive.entries.size() << ",\"state\":" << JsonString(StateKind(archive.state))
                << '}';
        }
        out << "\n],\"limits\":{\"archives\":" << limits.archives << ",\"maxArchives\":" << folder.Profile().archives
            << ",\"textureDictionaries\":" << limits.textureDictionaries
            << ",\"textureDictionarySlots\":" << limits.textureDictionarySlots << ",\"passed\":[";
        for (std::size_t i = 0; i < limits.passed.size(); ++i)
            out << (i == 0 ? "" : ",") << JsonString(limits.passed[i]);
        out << "]}}\n";
        return;
    }
    out << "Jeu : " << GameName(folder.game) << '\n';
    out << "Archives chargées, dans l'ordre où le jeu les inscrit :\n";
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const SurveyedArchive& archive = archives[i];
        out << i + 1 << ". " << WithoutControlCharacters(archive.registration.shown) << " ("
            << folder.Origin(archive.registration);
        if (!archive.registration.lineText.empty())
            out << " : " << WithoutControlCharacters(archive.registration.lineText);
        out << ") : " << StateText(archive.state);
        if (archive.form)
            out << ", " << FormText(archive) << ", " << Counted(archive.entries.size(), "entrée");
        if (!archive.problem.empty())
            out << " (" << WithoutControlCharacters(archive.problem) << ')';
        out << '\n';
    }
    out << "Archives : " << limits.archives << " sur " << folder.Profile().archives << " au plus.\n";
    out << "Dictionnaires de textures : " << Counted(static_cast<std::size_t>(limits.textureDictionaries), "nom")
        << " pour " << limits.textureDictionarySlots << " emplacements.\n";
    for (const std::string& line : limits.passed)
        out << line << '\n';
}

void PrintConflicts(const GameFolder& folder, const std::vector<SurveyedArchive>& archives, bool json,
                    std::ostream& out)
{
    std::vector<Conflict> conflicts = FindConflicts(folder, archives);
    if (json) {
        out << '[';
        for (std::size_t c = 0; c < conflicts.size(); ++c) {
            const Conflict& conflict = conflicts[c];
            out << (c == 0 ? "\n" : ",\n") << "{\"name\":" << JsonString(Cp1252ToUtf8(conflict.name))
                << ",\"inferred\":true,\"copies\":[";
            for (std::size_t i = 0; i < conflict.copies.size(); ++i)
                out << (i == 0 ? "" : ",")
                    << "{\"archive\":" << JsonString(archives[conflict.copies[i].archive].registration.shown)
                    << ",\"index\":" << conflict.copies[i].entry
                    << ",\"used\":" << (i == conflict.winner ? "true" : "false") << '}';
            out << "],\"text\":" << JsonString(conflict.text) << '}';
        }
        out << "\n]\n";
        return;
    }
    out << "Jeu : " << GameName(folder.game) << '\n';
    if (conflicts.empty())
        out << "Aucun nom n'est dans plusieurs archives.\n";
    for (const Conflict& conflict : conflicts)
        out << WithoutControlCharacters(conflict.text) << '\n';
}

void PrintChange(const ModChange& change, bool dryRun, std::ostream& out)
{
    out << WithoutControlCharacters(change.Text(dryRun)) << '\n';
}

void PrintMods(const std::vector<InstalledMod>& mods, bool json, std::ostream& out)
{
    if (json) {
        out << '[';
        for (std::size_t m = 0; m < mods.size(); ++m) {
            out << (m == 0 ? "\n" : ",\n") << "{\"name\":" << JsonString(mods[m].name)
                << ",\"date\":" << JsonString(mods[m].date) << ",\"changes\":[";
            for (std::size_t c = 0; c < mods[m].changes.size(); ++c) {
                const ModChange& change = mods[m].changes[c];
                out << (c == 0 ? "" : ",") << "{\"kind\":" << (change.Replaces() ? "\"replaced\"" : "\"added\"");
                if (change.kind == ModChange::Kind::Entry)
                    out << ",\"archive\":" << JsonString(change.archive)
                        << ",\"name\":" << JsonString(Cp1252ToUtf8(change.name));
                else
                    out << ",\"file\":" << JsonString(change.name);
                out << '}';
            }
            out << "]}";
        }
        out << "\n]\n";
        return;
    }
    if (mods.empty())
        out << "Aucun mod n'est installé dans ce dossier de jeu.\n";
    for (std::size_t m = 0; m < mods.size(); ++m) {
        out << m + 1 << ". " << WithoutControlCharacters(mods[m].name) << ", installé le " << mods[m].date
            << " (UTC) :\n";
        for (const ModChange& change : mods[m].changes) {
            out << "   ";
            PrintChange(change, false, out);
        }
    }
}

int RunMods(Context& context, const GameFolder& folder)
{
    const std::vector<std::string>& words = context.call.words;
    std::ostream& out = context.out;
    ModStore store(folder);
    if (!store.Settled().empty())
        context.progress.Notice(store.Settled());
    if (words[1] == "mods") {
        PrintMods(store.Installed(), context.call.format == Format::Json, out);
        return 0;
    }
    if (words[1] == "install") {
        bool dryRun = context.call.Has(Option::DryRun);
        ModStore::InstallPlan plan = store.PlanInstall(words[2], context.call.name);
        out << "Mod « " << WithoutControlCharacters(plan.name) << " » :\n";
        for (const ModChange& change : plan.changes)
            PrintChange(change, dryRun, out);
        if (dryRun)
            return 0;
        out.flush();
        ThrowIfInterrupted();
        store.Install(plan, context.progress);
        context.progress.End();
        out << "Mod installé.\n";
        return 0;
    }
    ModStore::UninstallPlan plan = store.PlanUninstall(words[2], context.call.Has(Option::Force));
    for (const ModChange& change : plan.leftAlone)
        out << "Laissé tel quel, changé depuis l'installation par un autre programme (--force le remet) : "
            << WithoutControlCharacters(change.Shown()) << '\n';
    ThrowIfInterrupted();
    std::string problems = store.Uninstall(plan, context.progress);
    context.progress.End();
    if (!problems.empty())
        throw CliFailure{WithoutControlCharacters(problems) +
                         "Le mod est désinstallé, mais ce qui précède ne tient pas ce "
                         "qui était là avant lui."};
    out << "Mod désinstallé.\n";
    return 0;
}

}  // namespace

void CheckGame(const Invocation& call)
{
    const std::vector<std::string>& words = call.words;
    auto refuseOptions = [&](std::initializer_list<Option> allowed, bool json, const char* text) {
        for (Option option :
             {Option::Conflicts, Option::Check, Option::Json, Option::Name, Option::DryRun, Option::Force})
            if (call.Has(option) && std::find(allowed.begin(), allowed.end(), option) == allowed.end() &&
                !(option == Option::Json && json))
                throw UsageError{text};
    };
    if (words.size() == 1) {
        if (call.Has(Option::Check) && call.Has(Option::Conflicts))
            throw UsageError{"--check et --conflicts ne vont pas ensemble."};
        refuseOptions({Option::Conflicts, Option::Check}, true,
                      "Sans sous-commande, game ne prend que --conflicts ou --check, et --json.");
        return;
    }
    if (words.size() == 2 && (words[1] == "snapshot" || words[1] == "diff")) {
        refuseOptions({}, words[1] == "diff", "snapshot ne prend aucune option, diff que --json.");
        return;
    }
    if (words.size() == 2 && words[1] == "mods") {
        refuseOptions({}, true, "mods ne prend que --json.");
        return;
    }
    if (words.size() == 3 && words[1] == "install") {
        refuseOptions({Option::Name, Option::DryRun}, false, "install ne prend que --name=NOM et --dry-run.");
        return;
    }
    if (words.size() == 3 && words[1] == "uninstall") {
        refuseOptions({Option::Force}, false, "uninstall ne prend que --force.");
        return;
    }
    if (words.size() != 3 || (words[1] != "register" && words[1] != "unregister"))
        throw UsageError{"La commande game prend un dossier de jeu, puis rien, register|unregister et une archive, "
                         "install et un dossier de mod, mods, uninstall et le nom d'un mod, snapshot ou diff."};
    refuseOptions({}, false, "register et unregister ne prennent ni --conflicts ni --json.");
}

int RunGame(Context& context)
{
    const std::vector<std::string>& words = context.call.words;
    bool json = context.call.format == Format::Json;
    std::ostream& out = context.out;
    bool changes = words.size() > 1;
    if (changes)
        CatchInterruptions();
    if (changes && words[1] == "diff")
        return RunGameDiff(context, words[0]);
    GameFolder folder = ReadGameFolder(words[0]);
    if (changes && words[1] == "snapshot")
        return RunGameSnapshot(context, std::move(folder));
    if (changes && (words[1] == "mods" || words[1] == "install" || words[1] == "uninstall"))
        return RunMods(context, folder);
    // What an interrupted install or uninstall left is settled before the game folder is read.
    if (std::string settled = SettleInterruptedModWork(folder); !settled.empty()) {
        context.progress.Notice(settled);
        folder = ReadGameFolder(words[0]);
    }
    if (context.call.Has(Option::Check))
        return RunGameCheck(context, std::move(folder));
    RequireDataFilesRead(folder);
    if (!changes) {
        std::vector<SurveyedArchive> archives = SurveyArchives(folder);
        if (context.call.Has(Option::Conflicts))
            PrintConflicts(folder, archives, json, out);
        else
            PrintArchives(folder, archives, json, out);
        return 0;
    }
    ThrowIfInterrupted();
    if (words[1] == "register") {
        RegisterArchive(folder, words[2]);
        out << "Archive inscrite dans " << folder.ownData.shown << ".\n";
    } else {
        UnregisterArchive(folder, words[2]);
        out << "Archive retirée de " << folder.ownData.shown << ".\n";
    }
    return 0;
}

}  // namespace dunvik
