#include "archive_commands.h"

#include "archive/archive.h"
#include "archive/entry_order.h"
#include "archive/text.h"
#include "entry_output.h"
#include "game/game_view.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "selectors.h"
#include "usecases/check_archive.h"

#include <optional>
#include <ostream>

namespace dunvik {

Archive Context::OpenArchive() const
{
    Archive archive = OpenArchiveToChange();
    for (const std::string& notice : archive.LeftoverNotices())
        progress.Notice(notice);
    return archive;
}

Archive Context::OpenArchiveToChange() const
{
    Archive archive = Archive::Open(call.words[0]);
    if (!archive.SharedWorkSettled().empty())
        progress.Notice(archive.SharedWorkSettled());
    if (archive.Repaired())
        progress.Notice(archive.RepairText());
    return archive;
}

std::string ExtractionFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/";
}

namespace {

// Runs a command on the archive the context names. When the archive on disk is no longer the one read
// (a command of another process changed it, or died and left work to repair, since the open), the
// archive is opened again, which repairs it, before the failure is told: it says so.
template <typename Command>
int OnArchive(Context& context, Archive archive, Command&& command)
{
    try {
        command(archive);
    } catch (const ArchiveError& error) {
        if (error.kind() == ArchiveError::Kind::Changed)
            Archive::Open(context.call.words[0]);
        throw;
    }
    return 0;
}

int RunListing(Context& context, const std::optional<NameSearch>& search)
{
    Archive archive = context.OpenArchive();
    std::vector<std::int32_t> indices;
    EntrySorter sorter;
    for (std::int32_t index :
         sorter.Order(archive.Entries(), context.call.Has(Option::ByName) ? SortOrder::Name : SortOrder::Directory))
        if (!search || search->Matches(archive.Entry(index).Name()))
            indices.push_back(index);
    if (search && indices.empty())
        throw CliFailure{"Recherche non trouvée."};
    PrintEntries(context, archive, indices);
    return 0;
}

}  // namespace

int RunList(Context& context) { return RunListing(context, std::nullopt); }

void CheckFind(const Invocation& call) { NameToCp1252(call.words[1]); }

int RunFind(Context& context) { return RunListing(context, NameSearch(context.call.words[1])); }

void CheckExtract(const Invocation& call)
{
    if (!IsFolder(call.words[1]))
        throw CliFailure{"Dossier introuvable : " + PrintableUtf8(call.words[1])};
    CheckSelectors({call.words.begin() + 2, call.words.end()});
}

int RunExtract(Context& context)
{
    const std::vector<std::string>& words = context.call.words;
    return OnArchive(context, context.OpenArchive(), [&](Archive& archive) {
        std::vector<std::int32_t> indices;
        if (words.size() == 2)
            indices = EntrySorter().Order(archive.Entries(), SortOrder::Directory);
        else
            indices = SelectInDirectoryOrder(archive, {words.begin() + 2, words.end()});
        archive.Extract(indices, ExtractionFolder(words[1]), context.progress);
    });
}

void CheckAdd(const Invocation& call)
{
    for (std::size_t i = 1; i < call.words.size(); ++i) {
        RequireRegularFile(call.words[i]);
        NameToCp1252(FileNameOf(call.words[i]));
    }
}

// An add stopped by a signal keeps the files copied whole before it: how many is said, so that a
// script that starts it again does not add them twice.
int RunAdd(Context& context)
{
    std::vector<std::string> files(context.call.words.begin() + 1, context.call.words.end());
    return OnArchive(context, context.OpenArchiveToChange(), [&](Archive& archive) {
        std::int32_t before = archive.Count();
        try {
            archive.Add(files, context.progress);
        } catch (const Interrupted&) {
            if (archive.Count() == before)
                throw;
            throw CliFailure{"Interrompu : " + std::to_string(archive.Count() - before) + " fichier(s) sur " +
                             std::to_string(files.size()) + " ajouté(s)."};
        }
    });
}

void CheckReplace(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    RequireRegularFile(call.words[2]);
}

int RunReplace(Context& context)
{
    return OnArchive(context, context.OpenArchiveToChange(), [&](Archive& archive) {
        archive.Replace(SelectOne(archive, context.call.words[1]), context.call.words[2]);
    });
}

void CheckRename(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    RequireEntryName(NameToCp1252(call.words[2]), FormatFor(ResolveArchivePaths(call.words[0])));
}

int RunRename(Context& context)
{
    return OnArchive(context, context.OpenArchiveToChange(), [&](Archive& archive) {
        archive.Rename(SelectOne(archive, context.call.words[1]), NameToCp1252(context.call.words[2]));
    });
}

void CheckDelete(const Invocation& call) { CheckSelectors({call.words.begin() + 1, call.words.end()}); }

int RunDelete(Context& context)
{
    const std::vector<std::string>& words = context.call.words;
    return OnArchive(context, context.OpenArchiveToChange(), [&](Archive& archive) {
        archive.Delete(Select(archive, {words.begin() + 1, words.end()}), context.progress);
    });
}

int RunRebuild(Context& context)
{
    return OnArchive(context, context.OpenArchiveToChange(),
                     [&](Archive& archive) { archive.Rebuild(context.progress); });
}

// With --dry-run, what the import would do, a line per file; nothing changes.
int RunImport(Context& context)
{
    bool dryRun = context.call.Has(Option::DryRun);
    std::vector<std::string> files = FilesToImport({context.call.words.begin() + 1, context.call.words.end()});
    Archive archive = dryRun ? context.OpenArchive() : context.OpenArchiveToChange();
    ImportPlan plan = archive.PlanImport(files);
    if (!dryRun)
        return OnArchive(context, std::move(archive),
                         [&](Archive& changed) { changed.Import(plan, context.progress); });
    for (const ImportItem& item : plan.items) {
        // One line per file, whatever its name holds.
        std::string path = WithoutControlCharacters(PrintableUtf8(item.path));
        for (std::size_t at = path.find('\n'); at != std::string::npos; at = path.find('\n'))
            path.replace(at, 1, "\\x0A");
        context.out << path << " : ";
        if (item.replaces)
            context.out << "remplacerait l'entrée #" << item.index << " '"
                        << DisplayName(archive.Entry(item.index).Name()) << "'\n";
        else
            context.out << "serait ajouté comme entrée #" << item.index << '\n';
    }
    return 0;
}

namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// A finding as a JSON object: its kind and text, what it concerns where it says, and whether a rebuild
// mends it.
std::string FindingJson(const Finding& finding)
{
    std::string json = "{\"kind\":" + JsonString(finding.kind) + ",\"text\":" + JsonString(finding.text);
    if (finding.index >= 0)
        json += ",\"index\":" + std::to_string(finding.index) + ",\"name\":" + JsonString(Cp1252ToUtf8(finding.name));
    if (!finding.file.empty())
        json += ",\"file\":" + JsonString(finding.file);
    if (finding.line > 0)
        json += ",\"line\":" + std::to_string(finding.line);
    return json + ",\"rebuildMends\":" + (finding.rebuildMends ? "true" : "false") + "}";
}

// The game `check --game` views the archive for: the one named, else the one the check finds.
std::optional<Game> GameOfCheck(const Invocation& call, const ArchiveCheck& check)
{
    if (!call.Has(Option::Game))
        return std::nullopt;
    if (!call.game.empty()) {
        std::optional<Game> named = ParseGame(call.game);
        if (!named)
            Refuse("Jeu inconnu : " + PrintableUtf8(call.game) + " (III, VC ou SA).");
        return named;
    }
    Game game = check.GameToCheck();
    if (game == Game::Unknown)
        Refuse("Le contenu de l'archive ne dit pas pour quel jeu elle est faite : précisez --game=III, --game=VC "
               "ou --game=SA.");
    return game;
}

}  // namespace

// An open would repair what an interrupted command left, so the check looks first.
int RunCheck(Context& context)
{
    std::vector<Finding> findings = InterruptedWorkFindings(*FormatOf(context.call.words[0]));
    if (findings.empty()) {
        Archive archive = context.OpenArchive();
        ArchiveCheck check(archive);
        findings = check.Findings(GameOfCheck(context.call, check));
    }
    if (context.call.format == Format::Json) {
        context.out << '[';
        for (std::size_t i = 0; i < findings.size(); ++i)
            context.out << (i == 0 ? "\n" : ",\n") << FindingJson(findings[i]);
        context.out << "\n]\n";
    } else if (findings.empty()) {
        context.out << "Aucun problème trouvé.\n";
    } else {
        for (const Finding& finding : findings)
            context.out << WithoutControlCharacters(finding.text) << '\n';
    }
    return findings.empty() ? 0 : 1;
}

int RunCreate(Context& context)
{
    const std::string& form = context.call.form;
    CreateArchive(context.call.words[0], form.empty() ? TwoFileRow() : FormatNamed(form));
    return 0;
}

}  // namespace dunvik
