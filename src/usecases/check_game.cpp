#include "check_game.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "content/content_error.h"
#include "content/renderware.h"
#include "game/game_profile.h"
#include "game/game_view.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace dunvik {
namespace {

std::string Upper(std::string_view text) { return AsciiUpperText(text); }
std::string Quoted(std::string_view name) { return "« " + DisplayName(name) + " »"; }

// The bytes of a model or dictionary the game uses: an archive's entry or a loose file.
struct Source {
    std::optional<EntryRef> entry;
    const LooseFile* loose = nullptr;
    bool Found() const { return entry || loose; }
};

class Checker {
public:
    explicit Checker(const LoadedGame& game) : game_(game) {}

    std::vector<GameFinding> Run()
    {
        Notes();
        MissingLooseFiles();
        Definitions();
        Placements();
        Archives();
        Limits();
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const GameFinding& a, const GameFinding& b) { return OrderOf(a) < OrderOf(b); });
        return std::move(findings_);
    }

    GameModelTextures Lookup(std::string_view model, const std::vector<std::string>& textures)
    {
        GameModelTextures result;
        const ItemDefinition* definition = nullptr;
        for (const ItemDefinition& candidate : game_.definitions)
            if (EqualsIgnoringAsciiCase(candidate.model, model))
                definition = &candidate;
        if (!definition)
            return result;
        result.defined = true;
        result.id = definition->id;
        result.dictionary = definition->dictionary;
        std::vector<const std::unordered_set<std::string>*> chain;
        std::vector<std::string> names;
        if (!LookupChain(*definition, chain, names)) {
            result.problem = findings_.empty() ? std::string() : findings_.back().text;
            return result;
        }
        result.lookedIn = Listed(names);
        for (const std::string& texture : textures) {
            std::string key = Upper(texture);
            std::string holder;
            for (std::size_t i = 0; i < chain.size() && holder.empty(); ++i)
                if (chain[i]->count(key))
                    holder = names[i];
            result.textures.push_back({texture, holder});
        }
        return result;
    }

private:
    // "« a »", "« a » ni « b »", "« a », « b » ni c".
    static std::string Listed(const std::vector<std::string>& names)
    {
        std::string text = names.empty() ? std::string() : names.front();
        for (std::size_t i = 1; i < names.size(); ++i)
            text += (i + 1 == names.size() ? " ni " : ", ") + names[i];
        return text;
    }

    static std::tuple<int, std::size_t, std::int64_t> OrderOf(const GameFinding& finding)
    {
        if (finding.fileIndex != NoFile)
            return {0, finding.fileIndex, finding.line};
        if (finding.archiveIndex != NoFile)
            return {1, finding.archiveIndex, finding.index};
        return {2, 0, 0};
    }

    GameFinding& AtLine(const SourceLine& where, std::string kind, const std::string& text, bool inferred)
    {
        GameFinding& finding = findings_.emplace_back();
        finding.kind = std::move(kind);
        finding.inferred = inferred;
        finding.fileIndex = where.file;
        finding.file = game_.files[where.file].text.shown;
        finding.line = where.line;
        finding.text = game_.Where(where) + " : " + text;
        return finding;
    }

    std::string EntryWhere(const EntryRef& ref) const
    {
        const Archive& archive = *game_.open[ref.archive];
        return game_.archives[ref.archive].registration.shown + ", " +
               DescribeEntry(ref.entry, archive.Entries()[static_cast<std::size_t>(ref.entry)]);
    }

    GameFinding& AtEntry(const EntryRef& ref, std::string kind, const std::string& text, bool inferred)
    {
        GameFinding& finding = findings_.emplace_back();
        finding.kind = std::move(kind);
        finding.inferred = inferred;
        finding.archiveIndex = ref.archive;
        finding.archive = game_.archives[ref.archive].registration.shown;
        finding.index = ref.entry;
        finding.name = std::string((game_.open[ref.archive]->Entries()[static_cast<std::size_t>(ref.entry)]).Name());
        finding.text = EntryWhere(ref) + " : " + text;
        return finding;
    }

    GameFinding& AtArchive(std::size_t archive, std::string kind, const std::string& text, bool inferred)
    {
        GameFinding& finding = findings_.emplace_back();
        finding.kind = std::move(kind);
        finding.inferred = inferred;
        finding.archiveIndex = archive;
        finding.archive = game_.archives[archive].registration.shown;
        finding.text = text;
        return finding;
    }

    void Notes()
    {
        for (const LoadNote& note : game_.notes) {
            if (note.entry) {
                AtEntry(*note.entry, note.kind, note.text + ".", false);
            } else if (note.archive) {
                const RegisteredArchive& registration = game_.archives[*note.archive].registration;
                AtArchive(*note.archive, note.kind,
                          registration.shown + " (" + game_.folder.Origin(registration) + ") : " + note.text +
                              " ; le jeu ne pourra rien en charger.",
                          false);
            } else if (note.where.line == 0) {
                const LoadedTextFile& file = game_.files[note.where.file];
                std::string text = file.text.shown + " ne peut être lu : " + note.text;
                if (file.namedBy.file != NoFile)
                    text += std::string(text.ends_with('.') ? "" : ".") + " Nommé par " + game_.Where(file.namedBy) +
                            " : le jeu est connu pour s'arrêter au chargement sur un fichier qu'il ne peut lire.";
                AtLine(note.where, note.kind, "", file.namedBy.file != NoFile).text = text;
            } else {
                AtLine(note.where, note.kind, note.text + " : le jeu est connu pour lire une telle ligne de travers.",
                       true);
            }
        }
    }

    // A MODELFILE or TEXDICTION line naming no file: what the game would load from it is not there.
    void MissingLooseFiles()
    {
        for (const LooseFile& loose : game_.looseFiles)
            if (!loose.file.found)
                AtLine(loose.where, "unreadable",
                       "le fichier " + loose.shown + " que nomme la ligne " + loose.keyword +
                           " est introuvable : le jeu est connu pour s'arrêter au chargement sur un fichier qu'il ne "
                           "peut lire.",
                       true);
    }

    Source Find(std::string_view extension, std::string_view keyword, std::string_view stem) const
    {
        Source source;
        source.entry = game_.Used(extension, stem);
        if (!source.entry)
            source.loose = game_.Loose(keyword, stem);
        return source;
    }

    void Definitions()
    {
        const GameProfile& limits = game_.folder.Profile();
        const std::string gameName = GameName(game_.folder.game);
        std::unordered_map<std::int64_t, const ItemDefinition*> byId;
        for (const ItemDefinition& definition : game_.definitions) {
            std::string id = std::to_string(definition.id);
            std::string who = "l'ID " + id + " (" + Quoted(definition.model) + ")";
            if (definition.id < 0 || definition.id >= static_cast<std::int64_t>(limits.models)) {
                AtLine(definition.where, "id-over-limit",
                       who + " est hors des " + std::to_string(static_cast<std::int64_t>(limits.models)) + " ID (0 à " +
                           std::to_string(static_cast<std::int64_t>(limits.models) - 1) + ") que " + gameName +
                           " a : le jeu est connu pour planter au chargement.",
                       false)
                    .id = definition.id;
            }
            auto [first, added] = byId.try_emplace(definition.id, &definition);
            if (!added) {
                const ItemDefinition& earlier = *first->second;
                std::string text =
                    who + " est déjà défini par " + game_.Where(earlier.where) + " (" + Quoted(earlier.model) + ") : ";
                if (earlier.section != definition.section)
                    text += std::string("une section ") + SectionName(earlier.section) + " et une section " +
                            SectionName(definition.section) + " pour un même ID : le jeu est connu pour planter.";
                else
                    text += "le jeu est connu pour garder la dernière définition et perdre le modèle " +
                            Quoted(earlier.model) + ".";
                AtLine(definition.where, "id-twice", text, true).id = definition.id;
                first->second = &definition;
            }
            Source model = Find("DFF", "MODELFILE", definition.model);
            if (!model.Found()) {
                GameFinding& finding = AtLine(definition.where, "model-missing",
                                              "le modèle " + Quoted(definition.model) + " (ID " + id +
                                                  ") n'est dans aucune archive chargée ni aucun fichier MODELFILE : "
                                                  "le jeu est connu pour se figer ou planter quand il en a besoin.",
                                              true);
                finding.id = definition.id;
                finding.name = definition.model;
            }
            Source dictionary = Find("TXD", "TEXDICTION", definition.dictionary);
            if (!dictionary.Found()) {
                GameFinding& finding =
                    AtLine(definition.where, "dictionary-missing",
                           "le dictionnaire de textures " + Quoted(definition.dictionary) + " du modèle " +
                               Quoted(definition.model) + " (ID " + id +
                               ") n'est dans aucune archive chargée ni aucun fichier TEXDICTION : le jeu est connu "
                               "pour se figer ou planter quand il en a besoin.",
                           true);
                finding.id = definition.id;
                finding.name = definition.dictionary;
            }
            if (model.Found() && dictionary.Found())
                Textures(definition, model);
        }
        defined_.reserve(byId.size());
        for (const auto& [id, definition] : byId)
            defined_.insert(id);
    }

    static std::string KeyOf(const Source& source)
    {
        return source.entry ? std::to_string(source.entry->archive) + ":" + std::to_string(source.entry->entry)
                            : "loose:" + source.loose->file.path;
    }

    // The bytes of a model or dictionary, or nothing when they cannot be read (told).
    std::optional<std::vector<std::uint8_t>> BytesOf(const Source& source)
    {
        try {
            if (source.entry) {
                auto& reader = readers_[source.entry->archive];
                if (!reader)
                    reader = std::make_unique<EntryDataReader>(*game_.open[source.entry->archive]);
                return reader->ReadWhole(source.entry->entry);
            }
            File file = File::OpenRead(source.loose->file.path);
            if (file.Size() > EntryDataReader::MaxEntryBytes)
                throw ContentError("le fichier est bien plus gros qu'un modèle ou un dictionnaire");
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
            file.ReadExact(bytes.data(), bytes.size());
            return bytes;
        } catch (const std::exception& error) {
            Unreadable(source, ErrorBoxText(error));
            return std::nullopt;
        }
    }

    void Unreadable(const Source& source, const std::string& why)
    {
        if (source.entry)
            AtEntry(*source.entry, "unreadable", "ne peut être lue : " + why, false);
        else
            AtLine(source.loose->where, "unreadable", "le fichier " + source.loose->shown + " ne peut être lu : " + why,
                   false);
    }

    // The textures a model's materials name, read once; nothing when it cannot be read.
    const std::vector<std::string>* ModelTextures(const Source& source)
    {
        auto [at, added] = modelTextures_.try_emplace(KeyOf(source));
        if (added) {
            std::optional<std::vector<std::uint8_t>> bytes = BytesOf(source);
            try {
                if (bytes) {
                    at->second.emplace();
                    at->second = ReadModel(*bytes).textures;
                }
            } catch (const ContentError& error) {
                Unreadable(source, std::string("modèle endommagé : ") + error.what());
                at->second.reset();
            }
        }
        return at->second ? &*at->second : nullptr;
    }

    // The names of a PC dictionary's textures read from their headers alone (each texture native's
    // section header, its struct's header, platform, filter and name): the pixels are never needed.
    // Nothing when the headers do not hold together or the platform is not a PC one; the whole
    // dictionary is read then, to tell why or to read it otherwise.
    std::optional<std::unordered_set<std::string>> NamesFromHeaders(const EntryRef& ref)
    {
        auto& reader = readers_[ref.archive];
        if (!reader)
            reader = std::make_unique<EntryDataReader>(*game_.open[ref.archive]);
        auto u32 = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
            return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                   static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        };
        std::vector<std::uint8_t> head = reader->ReadPart(ref.entry, 0, 28);
        if (head.size() < 28 || u32(head, 0) != rw::TextureDictionary || u32(head, 12) != rw::Struct)
            return std::nullopt;
        std::uint64_t end = 12 + std::uint64_t{u32(head, 4)};
        if (end > static_cast<std::uint64_t>(game_.open[ref.archive]->Entry(ref.entry).DataLength()))
            return std::nullopt;
        std::uint64_t position = 24 + std::uint64_t{u32(head, 16)};
        std::size_t count = head[24] | static_cast<std::size_t>(head[25]) << 8;
        std::unordered_set<std::string> names;
        constexpr std::size_t NativeHead = 12 + 12 + 8 + 32;
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::uint8_t> native =
                position + NativeHead <= end
                    ? reader->ReadPart(ref.entry, static_cast<std::int64_t>(position), NativeHead)
                    : std::vector<std::uint8_t>{};
            if (native.size() < NativeHead || u32(native, 0) != rw::TextureNative || u32(native, 12) != rw::Struct)
                return std::nullopt;
            std::uint32_t platform = u32(native, 24);
            std::uint64_t next = position + 12 + u32(native, 4);
            if ((platform != 8 && platform != 9) || next > end)
                return std::nullopt;
            const char* name = reinterpret_cast<const char*>(native.data() + 32);
            names.insert(Upper(std::string_view(name, strnlen(name, 32))));
            position = next;
        }
        return names;
    }

    // The textures a dictionary holds, upper case, read once; nothing when it cannot be read.
    const std::unordered_set<std::string>* DictionaryTextures(const Source& source)
    {
        auto [at, added] = dictionaryTextures_.try_emplace(KeyOf(source));
        if (added) {
            if (source.entry)
                at->second = NamesFromHeaders(*source.entry);
            if (at->second)
                return &*at->second;
            std::optional<std::vector<std::uint8_t>> bytes = BytesOf(source);
            try {
                if (bytes) {
                    at->second.emplace();
                    for (const TextureInfo& texture : ReadTextureDictionary(*bytes).textures)
                        at->second->insert(Upper(texture.name));
                }
            } catch (const ContentError& error) {
                Unreadable(source, std::string("dictionnaire de textures endommagé : ") + error.what());
                at->second.reset();
            }
        }
        return at->second ? &*at->second : nullptr;
    }

    // Stated (txdp), inferred (the vehicles' shared dictionaries): where the game looks for a
    // model's textures, in order: its dictionary, that dictionary's parents, and for a vehicle each
    // dictionary a TEXDICTION line loads. False when one of them could not be read: nothing is said
    // missing then.
    bool LookupChain(const ItemDefinition& definition, std::vector<const std::unordered_set<std::string>*>& chain,
                     std::vector<std::string>& names)
    {
        std::string dictionary = definition.dictionary;
        std::set<std::string> seen;
        while (seen.insert(Upper(dictionary)).second) {
            Source source = Find("TXD", "TEXDICTION", dictionary);
            if (!source.Found())
                break;
            const std::unordered_set<std::string>* textures = DictionaryTextures(source);
            if (!textures)
                return false;
            chain.push_back(textures);
            names.push_back(Quoted(dictionary));
            if (game_.folder.game != Game::SA)
                break;
            auto parent = std::find_if(game_.parents.begin(), game_.parents.end(), [&](const DictionaryParent& link) {
                return EqualsIgnoringAsciiCase(link.dictionary, dictionary);
            });
            if (parent == game_.parents.end())
                break;
            dictionary = parent->parent;
        }
        if (definition.section == ModelSection::Vehicles)
            for (const LooseFile& loose : game_.looseFiles) {
                if (loose.keyword != "TEXDICTION" || !loose.file.found)
                    continue;
                const std::unordered_set<std::string>* textures = DictionaryTextures(Source{std::nullopt, &loose});
                if (!textures)
                    return false;
                chain.push_back(textures);
                names.push_back(loose.shown);
            }
        return true;
    }

    void Textures(const ItemDefinition& definition, const Source& model)
    {
        const std::vector<std::string>* needed = ModelTextures(model);
        if (!needed || needed->empty())
            return;
        std::vector<const std::unordered_set<std::string>*> chain;
        std::vector<std::string> names;
        if (!LookupChain(definition, chain, names))
            return;
        std::string where = Listed(names);
        for (const std::string& texture : *needed) {
            std::string key = Upper(texture);
            if (std::any_of(chain.begin(), chain.end(), [&](const auto* held) { return held->count(key) != 0; }))
                continue;
            GameFinding& finding =
                AtLine(definition.where, "texture-missing",
                       "la texture " + Quoted(texture) + " du modèle " + Quoted(definition.model) + " (ID " +
                           std::to_string(definition.id) + ") n'est pas dans " + where +
                           " : le jeu est connu pour dessiner le modèle sans elle (blanc ou invisible).",
                       true);
            finding.id = definition.id;
            finding.name = texture;
        }
    }

    void Placements()
    {
        for (const Placement& placement : game_.placements) {
            if (placement.parkedCar && placement.id == -1)
                continue;  // stated: a random car
            if (defined_.count(placement.id))
                continue;
            std::string what = placement.parkedCar ? "le véhicule garé d'ID " + std::to_string(placement.id)
                                                   : "l'instance de l'ID " + std::to_string(placement.id);
            if (!placement.model.empty())
                what += " (" + Quoted(placement.model) + ")";
            std::string text =
                what + " n'a de définition dans aucun fichier IDE : le jeu est connu pour planter " +
                (placement.parkedCar ? "quand il fait apparaître ce véhicule." : "en chargeant la carte.");
            GameFinding& finding = placement.binary
                                       ? AtEntry(*placement.binary, "placement-unknown-id",
                                                 (placement.parkedCar ? "véhicule garé n° " : "instance n° ") +
                                                     std::to_string(placement.record + 1) + " : " + text,
                                                 true)
                                       : AtLine(placement.where, "placement-unknown-id", text, true);
            finding.id = placement.id;
        }
    }

    void Archives()
    {
        for (std::size_t a = 0; a < game_.open.size(); ++a) {
            if (!game_.open[a])
                continue;
            EntryDataReader reader(*game_.open[a]);
            for (Finding& found : GameViewFindings(*game_.open[a], game_.folder.game, reader)) {
                GameFinding& finding =
                    AtArchive(a, found.kind, game_.archives[a].registration.shown + " : " + found.text,
                              found.kind != "game-limit");
                finding.index = found.index;
                finding.name = found.name;
            }
        }
        for (const Conflict& conflict : FindConflicts(game_.folder, game_.archives)) {
            const NameCopy& used = conflict.copies[conflict.winner];
            for (std::size_t i = 0; i < conflict.copies.size(); ++i) {
                if (i == conflict.winner)
                    continue;
                const NameCopy& copy = conflict.copies[i];
                AtEntry({copy.archive, copy.entry}, "game-conflict-unread",
                        "n'est jamais lue par le jeu, qui est connu pour utiliser la copie de " +
                            game_.archives[used.archive].registration.shown + " (règle déduite, non documentée).",
                        true);
            }
        }
    }

    void Limits()
    {
        for (const std::string& passed : CheckLimits(game_.folder, game_.archives).passed) {
            GameFinding& finding = findings_.emplace_back();
            finding.kind = "game-limit";
            finding.inferred = false;
            finding.text = passed;
        }
        std::unordered_set<std::string> dictionaries;
        for (const ItemDefinition& definition : game_.definitions)
            dictionaries.insert(Upper(definition.dictionary));
        std::size_t slots = game_.folder.Profile().dictionaries;
        if (dictionaries.size() > slots) {
            GameFinding& finding = findings_.emplace_back();
            finding.kind = "game-limit";
            finding.inferred = false;
            finding.text =
                "Les fichiers IDE nomment " + std::to_string(static_cast<std::int64_t>(dictionaries.size())) +
                " dictionnaires de textures pour les " + std::to_string(static_cast<std::int64_t>(slots)) +
                " emplacements de " + GameName(game_.folder.game) + " : le jeu s'arrête quand ils sont pleins.";
        }
    }

    const LoadedGame& game_;
    std::vector<GameFinding> findings_;
    std::unordered_set<std::int64_t> defined_;
    std::unordered_map<std::size_t, std::unique_ptr<EntryDataReader>> readers_;
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> modelTextures_;
    std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> dictionaryTextures_;
};

}  // namespace

std::vector<GameFinding> GameCheckFindings(const LoadedGame& game) { return Checker(game).Run(); }

GameModelTextures TexturesAsTheGameFindsThem(const LoadedGame& game, std::string_view model,
                                             const std::vector<std::string>& textures)
{
    return Checker(game).Lookup(model, textures);
}

}  // namespace dunvik
