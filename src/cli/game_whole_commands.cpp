#include "game_whole_commands.h"

#include "archive/text.h"
#include "entry_output.h"
#include "game/game_snapshot.h"
#include "platform/cp1252.h"
#include "terminal.h"
#include "usecases/check_game.h"

#include <ostream>

namespace dunvik {

int RunGameCheck(Context& context, GameFolder folder)
{
    std::vector<GameFinding> findings = GameCheckFindings(LoadGame(std::move(folder)));
    std::ostream& out = context.out;
    if (context.call.format == Format::Json) {
        out << '[';
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const GameFinding& finding = findings[i];
            out << (i == 0 ? "\n" : ",\n") << "{\"kind\":" << JsonString(finding.kind)
                << ",\"text\":" << JsonString(finding.text)
                << ",\"sure\":" << JsonString(finding.inferred ? "inferred" : "stated");
            if (!finding.file.empty())
                out << ",\"file\":" << JsonString(finding.file);
            if (finding.line > 0)
                out << ",\"line\":" << finding.line;
            if (!finding.archive.empty())
                out << ",\"archive\":" << JsonString(finding.archive);
            if (finding.index >= 0)
                out << ",\"index\":" << finding.index;
            if (!finding.name.empty())
                out << ",\"name\":" << JsonString(Cp1252ToUtf8(finding.name));
            if (finding.id)
                out << ",\"id\":" << *finding.id;
            out << '}';
        }
        out << "\n]\n";
    } else if (findings.empty()) {
        out << "Aucun problème trouvé.\n";
    } else {
        for (const GameFinding& finding : findings)
            out << WithoutControlCharacters(finding.text) << '\n';
    }
    return findings.empty() ? 0 : 1;
}

int RunGameSnapshot(Context& context, GameFolder folder)
{
    LoadedGame game = LoadGame(std::move(folder), LoadParts::Files);
    std::optional<GameState> previous = LatestSnapshot(game.folder);
    GameState state = CurrentState(game, previous ? &*previous : nullptr, context.progress);
    std::string path = WriteSnapshot(game.folder, state);
    context.progress.End();
    context.out << "État du jeu enregistré dans " << WithoutControlCharacters(PrintableUtf8(path)) << ".\n";
    return 0;
}

int RunGameDiff(Context& context, const std::string& folderPath)
{
    std::vector<GameChange> changes;
    std::string takenAt;
    try {
        LoadedGame game = LoadGame(ReadGameFolder(folderPath), LoadParts::Files);
        std::optional<GameState> previous = LatestSnapshot(game.folder);
        if (!previous)
            throw CliFailure{"Aucun état enregistré de ce jeu : « dunvik-cli game DOSSIER snapshot » en enregistre un.",
                             2};
        takenAt = previous->takenAt;
        changes = CompareStates(*previous, CurrentState(game, &*previous, context.progress));
        context.progress.End();
    } catch (const CliFailure&) {
        throw;
    } catch (const std::exception& error) {
        throw CliFailure{ErrorBoxText(error), 2};
    }
    std::ostream& out = context.out;
    if (context.call.format == Format::Json) {
        out << '[';
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const GameChange& change = changes[i];
            bool lineKind = change.line > 0;
            out << (i == 0 ? "\n" : ",\n") << "{\"kind\":" << JsonString(change.kind);
            if (!change.archive.empty())
                out << ",\"archive\":" << JsonString(change.archive);
            if (!change.file.empty())
                out << ",\"file\":" << JsonString(change.file);
            if (!change.name.empty())
                out << ",\"name\":" << JsonString(Cp1252ToUtf8(change.name));
            if (lineKind)
                out << ",\"line\":" << change.line;
            out << ",\"text\":" << JsonString(lineKind ? Cp1252ToUtf8(change.text) : change.sentence) << '}';
        }
        out << "\n]\n";
    } else if (changes.empty()) {
        out << "Rien n'a changé depuis l'état enregistré le " << takenAt << " (UTC).\n";
    } else {
        out << "Depuis l'état enregistré le " << takenAt << " (UTC) :\n";
        for (const GameChange& change : changes)
            out << WithoutControlCharacters(change.sentence) << '\n';
    }
    return changes.empty() ? 0 : 1;
}

}  // namespace dunvik
