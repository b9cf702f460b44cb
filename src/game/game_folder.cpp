#include "game_folder.h"

#include "archive/archive.h"
#include "archive/archive_error.h"
#include "archive/text.h"
#include "data_file_text.h"
#include "game_paths.h"
#include "game_profile.h"
#include "game_text.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/interruption.h"
#include "platform/io_error.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace dunvik {
namespace {

namespace fs = std::filesystem;

// GameFolderAround relies on refusals being ArchiveError: it takes a refused folder as a reason to
// try the one above.
[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

// Where a path named by the game lies: the file found with case ignored, or the name as written.
RegisteredArchive Registration(GamePaths& paths, std::string_view gamePath)
{
    RegisteredArchive archive;
    archive.path = paths.Find(gamePath).path;
    archive.shown = archive.path.substr(paths.Root().size());
    return archive;
}

GameDataFile ReadDataFile(const std::string& root, const std::string& path)
{
    GameTextFile text = ReadGameTextFile(path, path.substr(root.size()));
    GameDataFile data;
    data.path = path;
    data.shown = text.shown;
    data.bytes = std::move(text.bytes);
    data.identity = text.identity;
    data.problem = std::move(text.problem);
    return data;
}

// The folder as given, made absolute, ending with "/".
std::string FolderPath(const std::string& folder)
{
    // Normalised as text only, without resolving links. The final "/" matters: names are appended
    // to the root directly, and cutting root.size() characters off a path must leave a relative
    // one.
    std::string path = fs::absolute(folder).lexically_normal().string();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// "celle de a" or "celles de a, b": the archives whose copy the game never reads.
std::string UnreadCopies(const std::vector<SurveyedArchive>& archives, const Conflict& conflict)
{
    // One of the copies is the one used, so the plural begins at three copies, which leave two
    // unread. The winner must be set before this is called.
    std::string text = conflict.copies.size() > 2 ? "celles de " : "celle de ";
    // `listed` counts only the names written, so skipping the winner never leaves a stray comma.
    for (std::size_t i = 0, listed = 0; i < conflict.copies.size(); ++i) {
        if (i == conflict.winner)
            continue;
        text += (listed++ == 0 ? "" : ", ") + archives[conflict.copies[i].archive].registration.shown;
    }
    return text;
}

// The archive as a path relative to the game folder, or nothing when it lies outside.
std::optional<std::string> PathInside(const std::string& root, const std::string& path)
{
    // Tries the path as written first, so that an archive reached through a link inside the folder
    // keeps the name the game would use. Links are resolved only if that fails, for instance when
    // the folder itself was given through a link.
    for (bool resolve : {false, true}) {
        std::error_code error;
        fs::path base = resolve ? fs::weakly_canonical(root, error) : fs::path(root);
        fs::path file =
            resolve ? fs::weakly_canonical(fs::absolute(path), error) : fs::absolute(path).lexically_normal();
        fs::path relative = file.lexically_relative(base);
        // A first component ".." means the file lies outside, and "." means it is the game folder
        // itself. With root "/g/", "/g/models/x.img" gives "models/x.img".
        if (!error && !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".")
            return relative.string();
    }
    return std::nullopt;
}

// The registered archive that is the file at `path`, if any.
const RegisteredArchive* FindRegistration(const GameFolder& folder, const std::string& path)
{
    // When the file has an identity with a size, files are compared by identity, so another path
    // to the same file still matches. Otherwise only the relative path is left to compare, with
    // ASCII case ignored.
    FileIdentity identity = IdentityOf(path);
    std::optional<std::string> relative = PathInside(folder.root, path);
    // The first match wins, in registration order. The pointer returned leads into
    // folder.archives, so it holds only while that vector stays unchanged.
    for (const RegisteredArchive& archive : folder.archives) {
        if (identity.size >= 0 ? SameFile(IdentityOf(archive.path), identity)
                               : relative && EqualsIgnoringAsciiCase(archive.shown, *relative))
            return &archive;
    }
    return nullptr;
}

// The data file on disk is still the one `seen` read: same file, same bytes.
void RequireUnchanged(const GameDataFile& seen)
{
    bool same = IdentityOf(seen.path) == seen.identity;
    if (same) {
        try {
            File file = File::OpenRead(seen.path);
            std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
            file.ReadExact(bytes.data(), bytes.size());
            same = bytes == seen.bytes;
        } catch (const IoError&) {
            same = false;
        }
    }
    if (!same)
        throw ArchiveError(ArchiveError::Kind::Changed,
                           "Le fichier " + seen.shown +
                               " a été modifié par un autre programme depuis sa lecture : rien n'a été changé.");
}

// Puts `bytes` in the place of the data file in one durable step, once sure that no other program
// holds it or changed it since it was read.
void ReplaceDataFile(const GameDataFile& seen, const std::string& bytes)
{
    std::string target = IsSymbolicLink(seen.path) ? ResolveLinks(seen.path) : seen.path;
    if (IsReadOnly(target))
        Refuse("Le fichier de données " + seen.shown + " est en lecture seule : rien n'a été changé.");
    WriterLock lock;
    std::optional<AtomicFileWriter> writer;
    try {
        if (!lock.Lock(target))
            throw ArchiveError(ArchiveError::Kind::InUse,
                               "Le fichier " + seen.shown +
                                   " est utilisé par un autre programme : rien n'a été changé.");
        RequireUnchanged(seen);
        writer.emplace(target, FolderOf(target) + "." + FileNameOf(target) + ".dunvik-new");
        writer->Write(bytes.data(), bytes.size());
    } catch (const IoError& error) {
        Refuse("Impossible d'écrire le fichier de données " + seen.shown + " : " + ErrorBoxText(error) +
               " Rien n'a été changé");
    }
    // A program that takes no lock may have written meanwhile.
    RequireUnchanged(seen);
    ThrowIfInterrupted();
    try {
        writer->Commit();
    } catch (const IoError& error) {
        Refuse("Impossible de remplacer le fichier de données " + seen.shown + " : " + ErrorBoxText(error));
    }
}

}  // namespace

std::string StateText(ArchiveState state)
{
    switch (state) {
    case ArchiveState::Present: return "présente";
    case ArchiveState::Missing: return "introuvable";
    case ArchiveState::NotAnArchive: return "pas une archive";
    case ArchiveState::Damaged: return "endommagée";
    case ArchiveState::InUse: return "utilisée par un autre programme";
    }
    return {};
}

std::string FormText(const SurveyedArchive& archive) { return archive.form ? archive.form->description : ""; }

const char* GameFolder::Keyword() const { return Profile().archiveKeyword.data(); }

std::string GameFolder::Origin(const RegisteredArchive& archive) const
{
    switch (archive.source) {
    case RegisteredArchive::Source::BuiltIn: return "intégrée au jeu";
    case RegisteredArchive::Source::DefaultData:
        return defaultData.shown + ", ligne " + std::to_string(archive.lineNumber);
    case RegisteredArchive::Source::OwnData: return ownData.shown + ", ligne " + std::to_string(archive.lineNumber);
    }
    return {};
}

GameFolder ReadGameFolder(const std::string& folderPath)
{
    GameFolder folder;
    folder.root = FolderPath(folderPath);
    std::string shownFolder = PrintableUtf8(folderPath);
    if (!IsFolder(folder.root))
        throw NotAGameFolder("Dossier introuvable : " + shownFolder);
    // A data file that is there but cannot be read (a folder of its name, too) is told when it is
    // read.
    GamePaths paths(folder.root);
    auto there = [&](std::vector<std::string> parts) {
        FoundPath path = paths.Find(parts);
        return path.found && StatusOfName(path.path).exists && !IsFolder(path.path) ? path.path : std::string();
    };
    auto dataThere = [&](std::string_view name) {
        FoundPath path = paths.Find({"data", std::string(name)});
        return path.found && StatusOfName(path.path).exists ? path.path : std::string();
    };
    std::string defaultData = dataThere(DefaultDataFile);
    std::vector<const GameProfile*> found;
    std::string ownPath;
    for (const GameProfile& candidate : GameProfiles()) {
        std::string data = dataThere(candidate.ownDataFile);
        std::vector<std::string> required(candidate.alsoRequired.begin(), candidate.alsoRequired.end());
        if (!data.empty() && (required.empty() || !there(required).empty())) {
            found.push_back(&candidate);
            ownPath = data;
        }
    }
    if (defaultData.empty() || found.empty())
        throw NotAGameFolder("Le dossier " + shownFolder +
                             " n'est pas celui d'un jeu reconnu : il y faut data/default.dat et data/gta3.dat (GTA "
                             "III), data/gta_vc.dat (Vice City) ou data/gta.dat avec models/gta_int.img (San "
                             "Andreas)");
    if (found.size() > 1)
        Refuse("Le dossier " + shownFolder + " contient les fichiers de données de plusieurs jeux (" +
               std::string(found[0]->ownDataFile) + ", " + std::string(found[1]->ownDataFile) +
               ") : impossible de savoir lequel s'y trouve");
    folder.game = found.front()->game;
    folder.defaultData = ReadDataFile(folder.root, defaultData);
    folder.ownData = ReadDataFile(folder.root, ownPath);

    for (std::string_view path : folder.Profile().builtInArchives)
        folder.archives.push_back(Registration(paths, path));
    for (auto source : {RegisteredArchive::Source::DefaultData, RegisteredArchive::Source::OwnData}) {
        const GameDataFile& data = source == RegisteredArchive::Source::OwnData ? folder.ownData : folder.defaultData;
        int number = 0;
        for (const DataFileLine& line : DataFileLines(data.bytes)) {
            ++number;
            std::optional<std::string_view> path = ArchivePathOfLine(line.Text(data.bytes), folder.Keyword());
            if (!path)
                continue;
            RegisteredArchive archive = Registration(paths, *path);
            archive.source = source;
            archive.lineNumber = number;
            archive.lineText = Cp1252ToUtf8(line.Text(data.bytes));
            folder.archives.push_back(std::move(archive));
        }
    }
    return folder;
}

void RequireDataFilesRead(const GameFolder& folder)
{
    for (const GameDataFile* data : {&folder.defaultData, &folder.ownData})
        if (!data->problem.empty())
            Refuse("Impossible de lire le fichier de données " + data->shown + " : " + data->problem);
}

std::vector<SurveyedArchive> SurveyArchives(const GameFolder& folder)
{
    std::vector<SurveyedArchive> survey;
    for (const RegisteredArchive& registration : folder.archives) {
        SurveyedArchive& archive = survey.emplace_back();
        archive.registration = registration;
        if (!FileExists(registration.path)) {
            archive.state = ArchiveState::Missing;
            continue;
        }
        if (!IsArchiveOfKnownFormat(registration.path)) {
            archive.state = ArchiveState::NotAnArchive;
            continue;
        }
        try {
            Archive opened = Archive::Open(registration.path);
            archive.form = &opened.Form();
            archive.entries = opened.Entries();
            archive.state = ArchiveState::Present;
            // The game reads what the directory names: data past the end of the file are damage.
            std::int64_t units = SectorsFor(QueryFileSize(opened.ImgFile())) * SectorSize;
            for (std::size_t i = 0; i < archive.entries.size() && archive.problem.empty(); ++i) {
                const ArchiveEntry& entry = archive.entries[i];
                if (entry.start < 0 || entry.length < 0 || entry.start + entry.length > units) {
                    archive.state = ArchiveState::Damaged;
                    archive.problem =
                        DescribeEntry(static_cast<std::int32_t>(i), entry) + " dépasse la fin du fichier de données";
                }
            }
        } catch (const std::exception& error) {
            std::vector<std::string> files = FormatOf(registration.path)->OwnFiles();
            bool held = std::any_of(files.begin(), files.end(),
                                    [](const std::string& file) { return !IsReadOnly(file) && !IsFileFree(file); });
            archive.state = held ? ArchiveState::InUse : ArchiveState::Damaged;
            archive.problem = held ? "" : ErrorBoxText(error);
        }
    }
    return survey;
}

LimitReport CheckLimits(const GameFolder& folder, const std::vector<SurveyedArchive>& archives)
{
    const GameProfile& profile = folder.Profile();
    LimitReport report;
    report.archives = static_cast<int>(archives.size());
    std::unordered_map<std::string, bool> dictionaries;
    for (const SurveyedArchive& archive : archives)
        for (const ArchiveEntry& entry : archive.entries)
            if (std::optional<std::string> key = RegisteredKey(profile, entry.Name()); key && key->starts_with("TXD"))
                dictionaries.emplace(*key, true);
    report.textureDictionaries = static_cast<int>(dictionaries.size());
    if (report.archives > profile.archives)
        report.passed.push_back("Le jeu charge au plus " + std::to_string(profile.archives) +
                                " archives ; ses fichiers de " + "données en nomment " +
                                std::to_string(report.archives) + " : " + GameName(folder.game) +
                                " ne charge pas les suivantes ou s'arrête au démarrage.");
    report.textureDictionarySlots = static_cast<int>(profile.dictionaries);
    int slots = report.textureDictionarySlots;
    if (report.textureDictionaries > slots)
        report.passed.push_back("Les archives tiennent " + std::to_string(report.textureDictionaries) +
                                " noms de dictionnaires de textures pour les " + std::to_string(slots) +
                                " emplacements de " + GameName(folder.game) +
                                " : le jeu s'arrête quand ils sont pleins.");
    return report;
}

std::vector<Conflict> FindConflicts(const GameFolder& folder, const std::vector<SurveyedArchive>& archives)
{
    // Each name's copies, one per archive (the game takes the first of an archive), in
    // registration order. A file named twice counts once, at its first line.
    const GameProfile& profile = folder.Profile();
    std::unordered_map<std::string, std::vector<NameCopy>> copies;
    std::vector<std::string> order;  // keys in order of first sight
    std::vector<FileIdentity> seen;
    for (std::size_t a = 0; a < archives.size(); ++a) {
        if (archives[a].entries.empty())
            continue;
        FileIdentity identity = IdentityOf(archives[a].registration.path);
        if (std::any_of(seen.begin(), seen.end(), [&](const FileIdentity& other) { return SameFile(other, identity); }))
            continue;
        seen.push_back(identity);
        const std::vector<ArchiveEntry>& entries = archives[a].entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::optional<std::string> key = RegisteredKey(profile, entries[e].Name());
            if (!key)
                continue;
            auto [at, added] = copies.try_emplace(std::move(*key));
            if (added)
                order.push_back(at->first);
            else if (at->second.back().archive == a)
                continue;
            at->second.push_back({a, static_cast<std::int32_t>(e)});
        }
    }
    std::vector<Conflict> conflicts;
    for (const std::string& key : order) {
        std::vector<NameCopy>& held = copies[key];
        if (held.size() < 2)
            continue;
        Conflict& conflict = conflicts.emplace_back();
        conflict.copies = std::move(held);
        conflict.winner = profile.firstArchiveWins ? 0 : conflict.copies.size() - 1;
        const NameCopy& used = conflict.copies[conflict.winner];
        conflict.name = std::string((archives[used.archive].entries[static_cast<std::size_t>(used.entry)]).Name());
        conflict.text = "« " + DisplayName(conflict.name) + " » est dans " + std::to_string(conflict.copies.size()) +
                        " archives : le jeu est connu pour utiliser la copie de " +
                        archives[used.archive].registration.shown + " et ne jamais lire " +
                        UnreadCopies(archives, conflict) + " (règle déduite du fonctionnement du jeu, non documentée).";
    }
    return conflicts;
}

std::optional<GameFolder> GameFolderAround(const std::string& imgPath)
{
    for (fs::path parent = fs::absolute(imgPath).lexically_normal().parent_path();; parent = parent.parent_path()) {
        try {
            GameFolder folder = ReadGameFolder(parent.string());
            RequireDataFilesRead(folder);
            return folder;
        } catch (const NotAGameFolder&) {
        }
        if (parent == parent.root_path() || parent.empty())
            return std::nullopt;
    }
}

std::vector<Finding> GameConflictFindings(const GameFolder& folder, const std::string& imgPath)
{
    const RegisteredArchive* registration = FindRegistration(folder, imgPath);
    if (!registration)
        return {{"game-not-loaded", "L'archive est dans le dossier de " + GameName(folder.game) +
                                        " mais aucun de ses fichiers de données ne la fait charger."}};
    std::vector<SurveyedArchive> archives = SurveyArchives(folder);
    std::size_t self = static_cast<std::size_t>(registration - folder.archives.data());
    std::vector<Finding> findings;
    for (const Conflict& conflict : FindConflicts(folder, archives)) {
        for (std::size_t i = 0; i < conflict.copies.size(); ++i) {
            const NameCopy& copy = conflict.copies[i];
            if (copy.archive != self)
                continue;
            const NameCopy& used = conflict.copies[conflict.winner];
            const ArchiveEntry& entry = archives[self].entries[static_cast<std::size_t>(copy.entry)];
            if (i == conflict.winner)
                findings.push_back(EntryFinding("game-conflict-used", copy.entry, entry.Name(),
                                                " est la copie que le jeu est connu pour utiliser ; il ne lit jamais " +
                                                    UnreadCopies(archives, conflict) +
                                                    " (règle déduite, non documentée)."));
            else
                findings.push_back(
                    EntryFinding("game-conflict-unread", copy.entry, entry.Name(),
                                 " n'est jamais lue par le jeu, qui est connu pour utiliser la copie de " +
                                     archives[used.archive].registration.shown + " (règle déduite, non documentée)."));
        }
    }
    return findings;
}

std::vector<UnloadedArchive> UnloadedArchives(const GameFolder& folder)
{
    std::vector<UnloadedArchive> found;
    std::error_code error;
    fs::recursive_directory_iterator item(folder.root, fs::directory_options::skip_permission_denied, error);
    for (; !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        std::string path = item->path().string();
        std::string name = item->path().filename().string();
        std::error_code statError;
        if (name.size() < 4 || !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".img") ||
            !item->is_regular_file(statError) || FindRegistration(folder, path) || !IsArchiveOfKnownFormat(path))
            continue;
        found.push_back({path, PrintableUtf8(item->path().lexically_relative(folder.root).string())});
    }
    std::sort(found.begin(), found.end(),
              [](const UnloadedArchive& a, const UnloadedArchive& b) { return a.shown < b.shown; });
    return found;
}

void RegisterArchive(const GameFolder& seen, const std::string& imgPath)
{
    RequireDataFilesRead(seen);
    std::string shown = PrintableUtf8(imgPath);
    std::optional<std::string> relative = PathInside(seen.root, imgPath);
    if (!relative)
        Refuse("L'archive " + shown + " n'est pas dans le dossier du jeu " + PrintableUtf8(seen.root) +
               " : le jeu ne charge que les archives de son dossier");
    if (!FileExists(imgPath) || !IsArchiveOfKnownFormat(imgPath))
        Refuse("Le fichier " + shown + " n'est pas une archive");
    if (const RegisteredArchive* registered = FindRegistration(seen, imgPath))
        Refuse("L'archive " + registered->shown + " est déjà chargée par le jeu (" + seen.Origin(*registered) + ")");
    if (seen.archives.size() >= static_cast<std::size_t>(seen.Profile().archives))
        Refuse("Le jeu charge déjà " + std::to_string(seen.archives.size()) +
               " archives, le plus qu'il accepte : " + "une de plus l'arrêterait au démarrage");
    std::string path = *relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    TextFault fault = TextFault::None;
    std::string bytes = Utf8ToCp1252Strict(path, fault);
    if (fault != TextFault::None)
        Refuse("Le chemin " + PrintableUtf8(path) + " ne s'écrit pas en Windows-1252 : le jeu ne peut pas le lire");
    ReplaceDataFile(seen.ownData, WithArchiveLineAdded(seen.ownData.bytes, std::string(seen.Keyword()) + " " + bytes,
                                                       seen.Keyword()));
}

void UnregisterArchive(const GameFolder& seen, const std::string& imgPath)
{
    RequireDataFilesRead(seen);
    const RegisteredArchive* registered = FindRegistration(seen, imgPath);
    std::string shown = PrintableUtf8(imgPath);
    if (!registered)
        Refuse("L'archive " + shown + " n'est pas chargée par le jeu");
    std::vector<int> lines;
    for (const RegisteredArchive& archive : seen.archives)
        if (archive.source == RegisteredArchive::Source::OwnData && archive.path == registered->path)
            lines.push_back(archive.lineNumber);
    if (lines.empty())
        Refuse("L'archive " + registered->shown + " est chargée par le jeu (" + seen.Origin(*registered) +
               ") et non par une ligne de " + seen.ownData.shown + " : Dunvik ne la retire pas");
    ReplaceDataFile(seen.ownData, WithLinesRemoved(seen.ownData.bytes, lines));
}

}  // namespace dunvik
