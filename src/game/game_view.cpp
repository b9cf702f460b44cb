#include "game_view.h"

#include "archive/text.h"
#include "content/byte_reader.h"
#include "content/entry_content.h"
#include "platform/ascii.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace dunvik {
namespace {

// Sources. "Stated": the public format pages (IMG archive, Resource Streaming, RenderWare, the
// games' data files). "Inferred": public reconstructions of the games' loaders and mod loaders'
// documentation; findings of such rules say "le jeu est connu pour …".

// The library stamp of a section header: its third 32-bit value.
RwStamp StampOf(std::span<const std::uint8_t> header) { return DecodeStamp(ByteReader(header, 8).U32("l'en-tête")); }

std::string Quoted(std::string_view text) { return "« " + DisplayName(text) + " »"; }

}  // namespace

std::optional<Game> ParseGame(std::string_view text)
{
    std::string upper = AsciiUpperText(text);
    if (upper == "III")
        return Game::III;
    if (upper == "VC")
        return Game::VC;
    if (upper == "SA")
        return Game::SA;
    return std::nullopt;
}

Game DefaultGame(const Archive& archive, EntryDataReader& reader)
{
    const ServedGames& served = archive.Form().games;
    if (served.iii + served.vc + served.sa == 1)
        return served.iii ? Game::III : served.vc ? Game::VC : Game::SA;
    std::map<Game, int> votes;
    for (std::int32_t i = 0; i < archive.Count(); ++i) {
        std::vector<std::uint8_t> head = reader.Read(i, rw::HeaderSize);
        ContentType type = TypeOf(head);
        if (type == ContentType::TextureDictionary || type == ContentType::Model || type == ContentType::RenderWare)
            ++votes[StampOf(head).game];
    }
    votes.erase(Game::Unknown);
    auto most =
        std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == votes.end() ||
        std::count_if(votes.begin(), votes.end(), [&](const auto& vote) { return vote.second == most->second; }) > 1)
        return Game::Unknown;
    return most->first;
}

std::vector<Finding> GameViewFindings(const Archive& archive, Game game, EntryDataReader& reader)
{
    const GameProfile& profile = ProfileOf(game);
    std::vector<Finding> findings;
    const std::string gameName = GameName(game);
    const std::vector<ArchiveEntry>& entries = archive.Entries();
    std::vector<bool> loaded(entries.size(), false);
    std::unordered_map<std::string, std::int32_t> firstOfName;  // by extension, NUL, stem
    std::unordered_set<std::string> models, dictionaries;
    // Sized for every entry at once: rehashing them on the way was most of the check's time.
    firstOfName.reserve(entries.size());
    models.reserve(entries.size());
    dictionaries.reserve(entries.size());

    for (std::int32_t i = 0; i < archive.Count(); ++i) {
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        std::string_view name = entry.Name();
        // A finding about this entry; its text is made only for a finding.
        auto add = [&](const char* kind, const std::string& rest) {
            findings.push_back(EntryFinding(kind, i, name, rest));
        };
        NameView view = ViewOf(profile, name);

        // Inferred: a 24-byte name has no NUL in its field.
        if (FillsNameField(name))
            add("game-name-unterminated",
                std::string(" a un nom de 24 octets sans NUL final : ") +
                    (profile.readsPastFullName
                         ? "le jeu est connu pour lire au-delà du champ, son nom est donc incertain."
                         : "le jeu est connu pour en couper le 24e octet."));
        std::size_t dot = name.find('.');
        if (dot == std::string_view::npos) {
            add("game-name-no-dot",
                std::string(" a un nom sans « . » : ") + (profile.crashesOnNameWithoutDot
                                                              ? "le jeu est connu pour planter sur un tel nom."
                                                              : "le jeu est connu pour l'ignorer."));
            continue;
        }
        if (DotTooLate(profile, name)) {
            add("game-name-long",
                " a son « . » après le 21e caractère : le jeu est connu pour ne pas retrouver un tel nom.");
            continue;
        }
        if (!view.registered) {
            std::string_view after = name.substr(dot + 1);
            bool knownInOtherCase = profile.wholeExtensionInOneCase &&
                                    std::find(profile.extensions.begin(), profile.extensions.end(), view.extension) !=
                                        profile.extensions.end();
            if (knownInOtherCase)
                add("game-extension-case",
                    " : GTA III est connu pour ne lire que « dff », « DFF », « txd » ou « TXD » ; "
                    "l'extension " +
                        Quoted(after) + " sera ignorée.");
            else
                add("game-extension",
                    " : le jeu est connu pour ignorer les entrées d'extension " + Quoted(after) + " dans une archive.");
            continue;
        }
        // Inferred: San Andreas takes .dat entries as the path-node files nodesNN.dat.
        if (profile.datEntriesArePathNodes && view.extension == "DAT" &&
            !(view.stem.size() == 7 && view.stem.rfind("NODES", 0) == 0 &&
              std::isdigit(static_cast<unsigned char>(view.stem[5])) &&
              std::isdigit(static_cast<unsigned char>(view.stem[6]))))
            add("game-dat", " : le jeu est connu pour prendre les entrées .dat pour des fichiers de chemins "
                            "« nodesNN.dat » ; un autre nom est risqué.");

        // Inferred: of two entries of one kind and one name without extension, ASCII case ignored,
        // the game uses the first in directory order.
        auto [first, isFirst] = firstOfName.emplace(view.extension + '\0' + view.stem, i);
        if (!isFirst) {
            std::int32_t used = first->second;
            add("game-duplicate", " ne sera jamais chargée : le jeu est connu pour charger la première entrée de ce "
                                  "nom, #" +
                                      std::to_string(used) + " '" +
                                      DisplayName((entries[static_cast<std::size_t>(used)]).Name()) + "'.");
            loaded[static_cast<std::size_t>(i)] = profile.duplicatesStayInChain;
        } else {
            loaded[static_cast<std::size_t>(i)] = true;
        }
        if (view.extension == "DFF")
            models.insert(view.stem);
        if (view.extension == "TXD")
            dictionaries.insert(view.stem);

        // Stated: a file made by a newer RenderWare than the game's is refused or crashes it (a
        // guess for III and Vice City loading a San Andreas file); older versions load.
        if (view.extension == "DFF" || view.extension == "TXD") {
            std::vector<std::uint8_t> head = reader.Read(i, rw::HeaderSize);
            ContentType type = TypeOf(head);
            if (type != ContentType::TextureDictionary && type != ContentType::Model &&
                type != ContentType::RenderWare) {
                add("game-content", " n'est pas un flux RenderWare : le jeu ne pourra pas la charger.");
            } else {
                RwStamp stamp = StampOf(head);
                if (stamp.version > profile.renderWareVersion)
                    add("game-other-game", " a été faite pour " + GameName(stamp.game) + " (RenderWare " +
                                               VersionText(stamp.version) +
                                               ") : le jeu est connu pour refuser ou planter sur un fichier plus "
                                               "récent que le sien.");
                else if (stamp.game != Game::Unknown && stamp.game != game)
                    add("game-other-game", " a été faite pour " + GameName(stamp.game) + " (RenderWare " +
                                               VersionText(stamp.version) + ") ; " + gameName +
                                               " charge d'ordinaire une version plus ancienne, mais le contenu peut "
                                               "ne pas convenir.");
            }
        }
        if (profile.largestEntrySectors && entry.length > *profile.largestEntrySectors * SectorSize)
            add("game-limit", " dépasse 65 535 secteurs, la plus grande taille que San Andreas lit.");
        if (entry.start >= profile.offsetSectorLimit * SectorSize)
            add("game-limit", " commence au-delà de 2^24 secteurs : le jeu est connu pour ne pas lire si loin.");
    }

    // Inferred from the IMG archive page (entries in data order, no empty blocks between): the game
    // reads several consecutive registered entries in one read, each assumed to start where the
    // previous one ends. An entry it does not register ends that chain: the next read starts afresh,
    // so only neighbours in the directory are compared, and a rebuild mends what is found.
    for (std::int32_t i = 1; i < archive.Count(); ++i) {
        std::int32_t previous = i - 1;
        if (!loaded[static_cast<std::size_t>(previous)] || !loaded[static_cast<std::size_t>(i)])
            continue;
        const ArchiveEntry& before = entries[static_cast<std::size_t>(previous)];
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        if (entry.start != before.start + before.length)
            findings.push_back(EntryFinding("game-layout", i, entry.Name(),
                                            " ne commence pas où finit l'entrée #" + std::to_string(previous) + " '" +
                                                DisplayName(before.Name()) +
                                                "' : le jeu est connu pour lire les entrées qui se suivent d'une "
                                                "seule lecture et peut en charger de mauvais octets. Une "
                                                "reconstruction de l'archive corrige cela.",
                                            true));
    }

    // Stated by the Resource Streaming page.
    if (models.size() > profile.models)
        findings.push_back({"game-limit", "L'archive a " + std::to_string(models.size()) + " modèles : " + gameName +
                                              " n'en connaît que " + std::to_string(profile.models) + "."});
    if (dictionaries.size() > profile.dictionaries)
        findings.push_back({"game-limit", "L'archive a " + std::to_string(dictionaries.size()) +
                                              " dictionnaires de textures : " + gameName + " n'en a que " +
                                              std::to_string(profile.dictionaries) + " places."});
    return findings;
}

}  // namespace dunvik
