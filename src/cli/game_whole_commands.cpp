#include "game_whole_commands.h"

#include "entry_output.h"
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

}  // namespace dunvik
