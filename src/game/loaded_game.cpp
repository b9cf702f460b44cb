#include "loaded_game.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "game_paths.h"
#include "game_profile.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace dunvik {
namespace {

std::string Upper(std::string_view text) { return AsciiUpperText(text); }

std::string Key(std::string_view extension, std::string_view stem) { return Upper(extension) + '\0' + Upper(stem); }

// The file name without folder and extension, upper case.
std::string StemOfPath(std::string_view path)
{
    std::size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return Upper(name.substr(0, name.find('.')));
}

std::string Quoted(std::string_view name) { return "« " + DisplayName(name) + " »"; }

struct SectionWord {
    const char* word;
    std::optional<ModelSection> model;  // nothing for "txdp"
    Game from;                          // the first game that reads it
};
// Stated by the Item Definition page and its section pages.
constexpr SectionWord ItemSections[] = {
    {"OBJS", ModelSection::Objects, Game::III},   {"TOBJ", ModelSection::TimedObjects, Game::III},
    {"HIER", ModelSection::Hierarchy, Game::III}, {"CARS", ModelSection::Vehicles, Game::III},
    {"PEDS", ModelSection::Peds, Game::III},      {"WEAP", ModelSection::Weapons, Game::VC},
    {"ANIM", ModelSection::Animated, Game::SA},   {"TXDP", std::nullopt, Game::SA},
};

bool GameReads(Game game, Game from) { return static_cast<int>(game) >= static_cast<int>(from); }

// Walks the sections of an IDE or IPL file: a section's name alone on a line, its lines, then "end".
// `open` tells whether a word opens a section the caller reads (its number, from 0) or one it skips
// (-1); `line` is called for each line of a section read.
template <typename Open, typename OnLine>
void ReadSections(std::string_view bytes, Open open, OnLine onLine)
{
    GameLineReader reader(bytes);
    GameLine line;
    bool inside = false;
    int section = -1;
    while (reader.Next(line)) {
        if (line.fields.empty())
            continue;
        if (!inside) {
            // Anything but a section name between sections is passed over, as the game does.
            if (line.fields.size() == 1) {
                inside = true;
                section = open(Upper(line.fields[0]));
            }
            continue;
        }
        if (line.fields.size() == 1 && EqualsIgnoringAsciiCase(line.fields[0], "end")) {
            inside = false;
            continue;
        }
        if (section >= 0)
            onLine(section, line);
    }
}

void Malformed(std::vector<LoadNote>& notes, std::size_t file, int line, const std::string& text)
{
    notes.push_back({"line-malformed", text, {file, line}, std::nullopt, std::nullopt});
}

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

const char* SectionName(ModelSection section)
{
    switch (section) {
    case ModelSection::Objects: return "objs";
    case ModelSection::TimedObjects: return "tobj";
    case ModelSection::Hierarchy: return "hier";
    case ModelSection::Vehicles: return "cars";
    case ModelSection::Peds: return "peds";
    case ModelSection::Weapons: return "weap";
    case ModelSection::Animated: return "anim";
    }
    return "";
}

void ReadItemDefinitions(Game game, std::string_view bytes, std::size_t file, std::vector<ItemDefinition>& definitions,
                         std::vector<DictionaryParent>& parents, std::vector<LoadNote>& notes)
{
    ReadSections(
        bytes,
        [&](const std::string& word) {
            for (std::size_t i = 0; i < std::size(ItemSections); ++i)
                if (word == ItemSections[i].word && GameReads(game, ItemSections[i].from))
                    return static_cast<int>(i);
            return -1;
        },
        [&](int section, const GameLine& line) {
            const SectionWord& word = ItemSections[section];
            if (!word.model) {
                if (line.fields.size() < 2)
                    return Malformed(notes, file, line.number,
                                     "la ligne txdp n'a pas les deux noms de dictionnaires qu'elle doit avoir");
                parents.push_back({std::string(line.fields[0]), std::string(line.fields[1]), {file, line.number}});
                return;
            }
            std::int64_t id = 0;
            if (line.fields.size() < 3)
                return Malformed(notes, file, line.number,
                                 std::string("la ligne de la section ") + SectionName(*word.model) +
                                     " n'a pas les trois champs ID, modèle et dictionnaire de textures");
            if (!ParseGameInteger(line.fields[0], id))
                return Malformed(notes, file, line.number,
                                 "l'ID " + Quoted(line.fields[0]) + " n'est pas un nombre entier");
            definitions.push_back(
                {id, std::string(line.fields[1]), std::string(line.fields[2]), *word.model, {file, line.number}});
        });
}

void ReadTextPlacements(Game game, std::string_view bytes, std::size_t file, std::vector<Placement>& placements,
                        std::vector<LoadNote>& notes)
{
    ReadSections(
        bytes,
        [&](const std::string& word) { return word == "INST"                       ? 0
                                              : word == "CARS" && game == Game::SA ? 1
                                                                                   : -1; },
        [&](int section, const GameLine& line) {
            // Stated: "inst" starts with the ID and the model's name; a parked car's ID is its fifth field.
            std::size_t idField = section == 0 ? 0 : 4;
            std::int64_t id = 0;
            if (line.fields.size() <= idField || (section == 0 && line.fields.size() < 2))
                return Malformed(notes, file, line.number,
                                 section == 0
                                     ? "la ligne inst n'a pas d'ID et de nom de modèle"
                                     : "la ligne cars n'a pas les cinq premiers champs, ID du véhicule compris");
            if (!ParseGameInteger(line.fields[idField], id))
                return Malformed(notes, file, line.number,
                                 "l'ID " + Quoted(line.fields[idField]) + " n'est pas un nombre entier");
            Placement placement;
            placement.id = id;
            placement.parkedCar = section == 1;
            if (section == 0)
                placement.model = std::string(line.fields[1]);
            placement.where = {file, line.number};
            placements.push_back(std::move(placement));
        });
}

bool ReadBinaryPlacement(std::span<const std::uint8_t> bytes, EntryRef entry, std::vector<Placement>& placements,
                         std::string& problem)
{
    // Stated by the IPL page: a 76-byte header after "bnry"; instances of 40 bytes (the ID at +28),
    // parked cars of 48 (the ID at +16).
    constexpr std::size_t HeaderSize = 76, InstanceSize = 40, CarSize = 48;
    if (bytes.size() < HeaderSize || std::memcmp(bytes.data(), "bnry", 4) != 0) {
        problem = "ce n'est pas un placement binaire (« bnry » et un en-tête de 76 octets)";
        return false;
    }
    struct Table {
        std::uint32_t count, offset;
        std::size_t size, idAt;
        bool cars;
    } tables[] = {{U32At(bytes, 4), U32At(bytes, 28), InstanceSize, 28, false},
                  {U32At(bytes, 20), U32At(bytes, 60), CarSize, 16, true}};
    for (const Table& table : tables) {
        if (table.count == 0)
            continue;
        if (table.offset > bytes.size() || (bytes.size() - table.offset) / table.size < table.count) {
            problem = std::string("ses ") + std::to_string(table.count) +
                      (table.cars ? " véhicules garés" : " instances") + " dépassent la fin de l'entrée";
            return false;
        }
    }
    for (const Table& table : tables)
        for (std::uint32_t i = 0; i < table.count; ++i) {
            Placement placement;
            placement.id = static_cast<std::int32_t>(U32At(bytes, table.offset + i * table.size + table.idAt));
            placement.parkedCar = table.cars;
            placement.binary = entry;
            placement.record = i;
            placements.push_back(std::move(placement));
        }
    return true;
}

std::optional<EntryRef> LoadedGame::Used(std::string_view extension, std::string_view stem) const
{
    auto found = used.find(Key(extension, stem));
    if (found == used.end())
        return std::nullopt;
    return found->second;
}

const LooseFile* LoadedGame::Loose(std::string_view keyword, std::string_view stem) const
{
    for (const LooseFile& loose : looseFiles)
        if (loose.keyword == keyword && loose.file.found && StemOfPath(loose.shown) == Upper(stem))
            return &loose;
    return nullptr;
}

std::string LoadedGame::Where(const SourceLine& where) const
{
    if (where.file >= files.size())
        return {};
    std::string text = files[where.file].text.shown;
    return where.line > 0 ? text + ", ligne " + std::to_string(where.line) : text;
}

LoadedGame LoadGame(GameFolder folder, LoadParts parts)
{
    LoadedGame game;
    game.folder = std::move(folder);
    const Game which = game.folder.game;
    const GameProfile& profile = game.folder.Profile();
    GamePaths paths(game.folder.root);

    for (const GameDataFile* data : {&game.folder.defaultData, &game.folder.ownData}) {
        LoadedTextFile& file = game.files.emplace_back();
        file.text.path = data->path;
        file.text.shown = data->shown;
        file.text.bytes = data->bytes;
        file.text.identity = data->identity;
        file.text.problem = data->problem;
        file.found = true;
    }
    // The lines of the data files that name files, in the order the game reads them.
    for (std::size_t data = 0; data < 2; ++data) {
        GameLineReader reader(game.files[data].text.bytes);
        GameLine line;
        while (reader.Next(line)) {
            if (line.fields.size() < 2)
                continue;
            std::string_view keyword = line.fields[0];
            std::string_view named = line.fields[1];
            SourceLine where{data, line.number};
            if (keyword == "MODELFILE" || keyword == "TEXDICTION") {
                game.looseFiles.push_back({std::string(keyword), paths.Find(named), ShownGamePath(named), where});
                continue;
            }
            if (keyword != "IDE" && keyword != "IPL")
                continue;
            LoadedTextFile file;
            file.kind = keyword == "IDE" ? TextFileKind::ItemDefinitions : TextFileKind::Placements;
            file.namedBy = where;
            FoundPath found = paths.Find(named);
            file.found = found.found;
            file.text.path = found.path;
            file.text.shown = ShownGamePath(named);
            for (std::size_t earlier = 2; earlier < game.files.size() && file.sameAs == NoFile; ++earlier)
                if (game.files[earlier].found && game.files[earlier].text.path == found.path)
                    file.sameAs = earlier;
            game.files.push_back(std::move(file));
        }
    }

    game.archives = SurveyArchives(game.folder);
    game.open.resize(game.archives.size());
    for (std::size_t a = 0; a < game.archives.size(); ++a) {
        const SurveyedArchive& archive = game.archives[a];
        if (archive.state != ArchiveState::Present) {
            std::string why = StateText(archive.state);
            game.notes.push_back(
                {"unreadable",
                 "l'archive est " + why + (archive.problem.empty() ? "" : " (" + archive.problem + ")"),
                 {},
                 std::nullopt,
                 a});
            if (!archive.form)
                continue;
        }
        try {
            game.open[a] = std::make_shared<Archive>(Archive::Open(archive.registration.path));
        } catch (const std::exception& error) {
            game.notes.push_back(
                {"unreadable", "l'archive ne peut être lue : " + ErrorBoxText(error), {}, std::nullopt, a});
            continue;
        }
        // The profile says which archive's copy of a name wins; within one archive the first entry.
        const std::vector<ArchiveEntry>& entries = game.open[a]->Entries();
        std::map<std::string, bool> seenHere;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::optional<std::string> key = RegisteredKey(profile, entries[e].Name());
            if (!key || !seenHere.emplace(*key, true).second)
                continue;
            EntryRef ref{a, static_cast<std::int32_t>(e)};
            auto [at, added] = game.used.try_emplace(*key, ref);
            if (!added && !profile.firstArchiveWins)
                at->second = ref;
        }
    }

    for (std::size_t f = 0; f < game.files.size(); ++f) {
        LoadedTextFile& file = game.files[f];
        if (file.kind == TextFileKind::Placements && parts == LoadParts::Definitions)
            continue;
        if (f >= 2 && file.sameAs == NoFile) {
            if (!file.found)
                file.text.problem = "Fichier introuvable.";
            else
                file.text = ReadGameTextFile(file.text.path, file.text.shown);
        }
        if (!file.text.problem.empty() && file.sameAs == NoFile)
            game.notes.push_back({"unreadable", file.text.problem, {f, 0}, std::nullopt, std::nullopt});
        if (file.sameAs != NoFile || parts == LoadParts::Files)
            continue;
        if (file.kind == TextFileKind::ItemDefinitions)
            ReadItemDefinitions(which, file.text.bytes, f, game.definitions, game.parents, game.notes);
        else if (file.kind == TextFileKind::Placements)
            ReadTextPlacements(which, file.text.bytes, f, game.placements, game.notes);
    }

    // Inferred: San Andreas loads, for each text NAME.ipl its data file names, the binary placements
    // NAME_streamN.ipl of the archives.
    if (which == Game::SA && parts == LoadParts::Everything) {
        std::map<std::string, std::vector<std::pair<long, EntryRef>>> streams;
        for (const auto& [key, ref] : game.used) {
            if (!key.starts_with(std::string("IPL") + '\0'))
                continue;
            std::string stem = key.substr(4);
            std::size_t mark = stem.rfind("_STREAM");
            if (mark == std::string::npos || mark + 7 == stem.size())
                continue;
            std::string digits = stem.substr(mark + 7);
            if (digits.size() > 6 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            streams[stem.substr(0, mark)].push_back({std::stol(digits), ref});
        }
        std::map<std::string, bool> done;
        for (std::size_t f = 2; f < game.files.size(); ++f) {
            const LoadedTextFile& file = game.files[f];
            if (file.kind != TextFileKind::Placements || file.namedBy.file != 1)
                continue;
            std::string stem = StemOfPath(file.text.shown);
            auto found = streams.find(stem);
            if (found == streams.end() || !done.emplace(stem, true).second)
                continue;
            std::sort(found->second.begin(), found->second.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [number, ref] : found->second) {
                const std::shared_ptr<Archive>& archive = game.open[ref.archive];
                std::string problem;
                try {
                    EntryDataReader reader(*archive);
                    std::vector<std::uint8_t> bytes = reader.ReadWhole(ref.entry);
                    if (ReadBinaryPlacement(bytes, ref, game.placements, problem))
                        continue;
                } catch (const std::exception& error) {
                    problem = ErrorBoxText(error);
                }
                game.notes.push_back(
                    {"unreadable", "le placement binaire ne peut être lu : " + problem, {}, ref, std::nullopt});
            }
        }
    }
    return game;
}

}  // namespace dunvik
