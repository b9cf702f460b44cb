// Installing and uninstalling mods, each as one transaction over several archives and files.
//
// The store of a game folder ($XDG_DATA_HOME/Dunvik/mods/<key>/, the key made of the folder's name and
// the hash of its resolved path) holds a folder per installed mod ("mod-<name>/": its record and the
// bytes it replaced under "saved/"), the lock, and at most one transaction record ("transaction").
//
// Invariants of the protocol:
// 1. Every command that changes mods holds the store's lock from before it reads anything until
//    after its last step, and first settles what an interrupted one left; two never interleave.
// 2. Nothing in the game folder changes before the bytes that an install replaces are saved and
//    flushed under ".new-<name>/" with the mod's record, the transaction record is flushed and put in
//    place in one rename, and a marker stands, flushed, beside every archive the transaction changes.
//    An uninstall's transaction record names the mod's own folder, whose saved bytes it puts back.
// 3. Each target (an entry of an archive, a file) changes in one all-or-nothing step: an archive by
//    one import (whose own protocol finishes or undoes it at its next open), a file by a rename over
//    it of a flushed file, an added file by its removal. So after any interruption, every target holds
//    either its state before the transaction or its state after it, as the record's hashes tell.
// 4. An install is committed by renaming ".new-<name>/" to "mod-<name>/", an uninstall by renaming
//    "mod-<name>/" to ".old-<name>/"; only then are the markers, then the transaction record,
//    removed. Nothing is reported done before that.
// 5. Settling a transaction record that carries its checksum and names this game folder: an
//    uninstall is always finished (the saved bytes are there); an install is finished when it was
//    committed or every target holds its new state, else undone (the targets holding their new state
//    are put back from the saved bytes). A target holding neither state was changed by something
//    else: it is left alone and named. Settling again after an interruption does the same.
// 6. An archive's open that finds a marker hands it to the store (shared_work.h) instead of settling
//    that archive alone; the store's own opens settle each archive's own work files as usual.
#include "mods.h"

#include "archive/archive.h"
#include "archive/archive_error.h"
#include "archive/entry_data.h"
#include "archive/recovery.h"
#include "archive/shared_work.h"
#include "archive/text.h"
#include "game_view.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/desktop_integration.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "platform/utc_time.h"
#include "platform/xxh3.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace dunvik {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

const char* const RecordMagic = "dunvik-mod 1";

// A hash as 16 lowercase hexadecimal digits.
std::string HexOf(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}
constexpr std::int64_t Chunk = std::int64_t{1} << 20;

// A field of a record: every byte but letters, digits and ".-_/" written as %XX.
std::string Encoded(std::string_view text, bool keepSlash = true)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '.' || c == '-' || c == '_' || (keepSlash && c == '/'))
            out += c;
        else
            out += {'%', digits[byte >> 4], digits[byte & 15]};
    }
    return out.empty() ? "%" : out;
}

std::optional<std::string> Decoded(std::string_view text)
{
    if (text == "%")
        return std::string();
    auto digit = [](char d) { return d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = digit(text[i + 1]), low = digit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string StateField(const ContentState& state)
{
    return state.present ? std::to_string(state.length) + ":" + HexOf(state.hash) : "-";
}

std::optional<ContentState> ParseState(const std::string& field)
{
    if (field == "-")
        return ContentState{};
    std::size_t colon = field.find(':');
    if (colon == std::string::npos || field.size() != colon + 17)
        return std::nullopt;
    try {
        return ContentState{true, std::stoll(field.substr(0, colon)),
                            std::stoull(field.substr(colon + 1), nullptr, 16)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

enum class RecordKind { Installed, Install, Uninstall };

// A mod's record, or a transaction's: what it changes, and for an uninstall each target's state when
// it was planned (which a forced one may hold instead of the mod's).
struct Record {
    RecordKind kind = RecordKind::Installed;
    std::string root;  // the game folder
    InstalledMod mod;
    std::string folder;  // a transaction's folder of saved bytes, in the store
    std::vector<ContentState> current;
};

const char* KindWord(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Installed: return "installed";
    case RecordKind::Install: return "install";
    case RecordKind::Uninstall: return "uninstall";
    }
    return "";
}

std::string RecordText(const Record& record)
{
    std::string text = std::string(RecordMagic) + "\nkind " + KindWord(record.kind) + "\ngame " + Encoded(record.root) +
                       "\nmod " + Encoded(record.mod.name) + "\ndate " + Encoded(record.mod.date) + "\nsequence " +
                       std::to_string(record.mod.sequence) + "\nfolder " + Encoded(record.folder) + "\n";
    for (std::size_t i = 0; i < record.mod.changes.size(); ++i) {
        const ModChange& change = record.mod.changes[i];
        text += std::string("change ") + (change.kind == ModChange::Kind::Entry ? "entry " : "file ") +
                Encoded(change.archive) + " " + Encoded(change.name) + " " + StateField(change.before) + " " +
                StateField(change.after) + " " + Encoded(change.saved) + " " +
                StateField(i < record.current.size() ? record.current[i] : ContentState{}) + "\n";
    }
    Xxh3 sum;
    sum.Add(text.data(), text.size());
    return text + "sum " + HexOf(sum.Value()) + "\n";
}

// The record that `text` holds, when it is whole and its checksum matches.
std::optional<Record> ParseRecord(const std::string& text)
{
    std::size_t last = text.rfind("sum ");
    if (last == std::string::npos || text.size() != last + 21 || text.back() != '\n')
        return std::nullopt;
    Xxh3 sum;
    sum.Add(text.data(), last);
    if (text.substr(last + 4, 16) != HexOf(sum.Value()))
        return std::nullopt;
    std::istringstream lines(text.substr(0, last));
    std::string line;
    if (!std::getline(lines, line) || line != RecordMagic)
        return std::nullopt;
    Record record;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        auto field = [&](std::size_t i) { return i < fields.size() ? Decoded(fields[i]) : std::nullopt; };
        if (key == "kind" && fields.size() == 1) {
            if (fields[0] == "installed")
                record.kind = RecordKind::Installed;
            else if (fields[0] == "install")
                record.kind = RecordKind::Install;
            else if (fields[0] == "uninstall")
                record.kind = RecordKind::Uninstall;
            else
                return std::nullopt;
        } else if ((key == "game" || key == "mod" || key == "date" || key == "folder") && fields.size() == 1) {
            std::optional<std::string> value = field(0);
            if (!value)
                return std::nullopt;
            (key == "game"   ? record.root
             : key == "mod"  ? record.mod.name
             : key == "date" ? record.mod.date
                             : record.folder) = *value;
        } else if (key == "sequence" && fields.size() == 1) {
            try {
                record.mod.sequence = std::stoull(fields[0]);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (key == "change" && fields.size() == 7 && (fields[0] == "entry" || fields[0] == "file")) {
            ModChange change;
            change.kind = fields[0] == "entry" ? ModChange::Kind::Entry : ModChange::Kind::File;
            std::optional<std::string> archive = field(1), name = field(2), saved = field(5);
            std::optional<ContentState> before = ParseState(fields[3]), after = ParseState(fields[4]),
                                        current = ParseState(fields[6]);
            if (!archive || !name || !saved || !before || !after || !current)
                return std::nullopt;
            change.archive = *archive;
            change.name = *name;
            change.saved = *saved;
            change.before = *before;
            change.after = *after;
            record.mod.changes.push_back(std::move(change));
            record.current.push_back(*current);
        } else {
            return std::nullopt;
        }
    }
    return record;
}

std::string ReadText(const std::string& path)
{
    File file = File::OpenRead(path);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadExact(text.data(), text.size());
    return text;
}

// Writes `bytes` as the new file `path` and flushes it.
void WriteFlushed(const std::string& path, std::string_view bytes)
{
    File file = File::CreateNew(path);
    file.Write(bytes.data(), bytes.size());
    file.Flush();
}

// Puts a flushed file holding `text` at `path` in one step, and flushes its folder.
void PublishText(const std::string& path, const std::string& text)
{
    // Settling, first of all, took away what a command that died left under this name.
    std::string temporary = path + ".new";
    WriteFlushed(temporary, text);
    ReplaceFile(temporary, path);
    FlushFolder(FolderOf(path));
}

// Makes the folders of `path` that are missing, each flushed into its parent: a folder of the store
// that a power cut could take away would take the saved bytes with it.
void MakeFolder(const std::string& path)
{
    fs::path made;
    for (const fs::path& part : fs::path(path)) {
        fs::path parent = made;
        made /= part;
        if (part.empty() || fs::exists(fs::symlink_status(made)))
            continue;
        std::error_code error;
        fs::create_directory(made, error);
        if (error)
            ThrowErrno(error.value());
        FlushFolder(parent.string());
    }
}

// Folders of the store change names in one rename; `to` must not exist.
void RenameFolder(std::string from, std::string to)
{
    for (std::string* path : {&from, &to})
        if (path->ends_with("/"))
            path->pop_back();
    if (StatusOfName(to).exists)
        ThrowErrno(EEXIST);
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        ThrowErrno(error.value());
}

void RemoveTree(const std::string& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        ThrowErrno(error.value());
}

std::string Relative(const std::string& root, const std::string& path)
{
    return path.starts_with(root) ? path.substr(root.size()) : path;
}

// The bytes of a source padded with zeros to whole sectors, as an entry holds them.
ContentState StateOfFile(File& file, bool asEntry)
{
    Xxh3 sum;
    std::vector<char> buffer(static_cast<std::size_t>(Chunk));
    std::int64_t length = 0;
    file.Seek(0);
    for (std::size_t got; (got = file.ReadSome(buffer.data(), buffer.size())) > 0;) {
        sum.Add(buffer.data(), got);
        length += static_cast<std::int64_t>(got);
    }
    if (asEntry && length % SectorSize != 0) {
        std::vector<char> zeros(static_cast<std::size_t>(SectorSize - length % SectorSize), '\0');
        sum.Add(zeros.data(), zeros.size());
        length += static_cast<std::int64_t>(zeros.size());
    }
    return {true, length, sum.Value()};
}

// What is there now: a state nobody records when the name is not a plain file.
ContentState StateOfGameFile(const std::string& path)
{
    NameStatus status = StatusOfName(path);
    if (!status.exists)
        return {};
    if (!status.regularFile)
        return {true, -1, 0};
    File file = File::OpenRead(path);
    return StateOfFile(file, false);
}

ContentState StateOfBytes(const std::vector<std::uint8_t>& bytes)
{
    Xxh3 sum;
    sum.Add(bytes.data(), bytes.size());
    return {true, static_cast<std::int64_t>(bytes.size()), sum.Value()};
}

// The entries of an archive by their names, ASCII case ignored: many looked up stay quick.
using NameIndex = std::unordered_map<std::string, std::vector<std::int32_t>>;
NameIndex IndexOf(const Archive& archive)
{
    NameIndex index;
    for (std::int32_t i = 0; i < archive.Count(); ++i)
        index[AsciiUpperText(archive.Entry(i).Name())].push_back(i);
    return index;
}

// The entry's state in the archive; a name that several entries hold has no state a record keeps.
ContentState StateOfEntry(const NameIndex& index, EntryDataReader& reader, const std::string& name)
{
    auto found = index.find(AsciiUpperText(name));
    if (found == index.end())
        return {};
    if (found->second.size() > 1)
        return {true, -1, 0};
    return StateOfBytes(reader.ReadWhole(found->second.front()));
}

std::string StoreFolderOf(const std::string& root)
{
    std::string resolved = ResolveLinks(root);
    Xxh3 sum;
    sum.Add(resolved.data(), resolved.size());
    std::string name = fs::path(resolved).filename().string();
    return XdgDataHome() + "/Dunvik/mods/" + Encoded(name, false) + "-" + HexOf(sum.Value()) + "/";
}

std::string ModFolderName(const std::string& name) { return "mod-" + Encoded(name, false); }

// The temporary file beside a game file while its new bytes are written.
std::string FileWorkName(const std::string& path)
{
    return FolderOf(path) + "." + FileNameOf(path) + ".dunvik-mod-new";
}

// A marker is an empty file: its name alone says that a transaction of the game folder around the
// archive may be pending, so that no write of it can be torn.
void PlaceMarker(const std::string& imgPath)
{
    std::string marker = SharedWorkMarker(imgPath);
    if (!StatusOfName(marker).exists)
        File::CreateNew(marker);
    FlushFolder(FolderOf(marker));
}

void RemoveMarker(const std::string& imgPath)
{
    std::string marker = SharedWorkMarker(imgPath);
    if (StatusOfName(marker).regularFile && RemoveName(marker))
        FlushFolder(FolderOf(marker));
}

struct Counts {
    int replaced = 0;
    int added = 0;
};

}  // namespace

std::string ModChange::Shown() const
{
    return kind == Kind::Entry ? archive + " : " + DisplayName(name) : PrintableUtf8(name);
}

std::string ModChange::Text(bool conditional) const
{
    bool entry = kind == Kind::Entry;
    std::string text =
        Replaces() ? (conditional ? "remplacerait " : "remplace ") : (conditional ? "ajouterait " : "ajoute ");
    text += entry ? "l'entrée " + DisplayName(name) + (Replaces() ? " de " : " à ") + archive
                  : "le fichier " + PrintableUtf8(name);
    return text;
}

bool ModChange::SameTarget(const ModChange& other) const
{
    return kind == other.kind && EqualsIgnoringAsciiCase(archive, other.archive) &&
           EqualsIgnoringAsciiCase(name, other.name);
}

struct ModStore::Private {
    GameFolder game;
    std::string resolvedRoot;  // what the records name: the game folder whatever link leads to it
    std::string folder;        // the store
    std::string lockPath;
    WriterLock lock;

    std::string TransactionPath() const { return folder + "transaction"; }
    std::string ArchivePath(const std::string& relative) const { return game.root + relative; }

    std::vector<std::string> ArchivesOf(const std::vector<ModChange>& changes) const
    {
        std::vector<std::string> archives;
        for (const ModChange& change : changes)
            if (change.kind == ModChange::Kind::Entry &&
                std::find(archives.begin(), archives.end(), change.archive) == archives.end())
                archives.push_back(change.archive);
        return archives;
    }

    // The state of every target of `changes` now, each archive opened once.
    std::vector<ContentState> StatesOf(const std::vector<ModChange>& changes) const
    {
        std::vector<ContentState> states(changes.size());
        for (const std::string& relative : ArchivesOf(changes)) {
            Archive archive = Archive::Open(ArchivePath(relative));
            EntryDataReader reader(archive);
            NameIndex index = IndexOf(archive);
            for (std::size_t i = 0; i < changes.size(); ++i)
                if (changes[i].kind == ModChange::Kind::Entry && changes[i].archive == relative)
                    states[i] = StateOfEntry(index, reader, changes[i].name);
        }
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (changes[i].kind == ModChange::Kind::File)
                states[i] = StateOfGameFile(game.root + changes[i].name);
        return states;
    }

    void RemoveMarkers(const std::vector<ModChange>& changes) const
    {
        for (const std::string& relative : ArchivesOf(changes))
            RemoveMarker(ArchivePath(relative));
    }

    // Writes `bytes` (a file of the store, or a mod's file) over the game file `path` in one step.
    static void PutFile(const std::string& from, const std::string& path)
    {
        std::string work = FileWorkName(path);
        RemoveName(work);
        {
            File source = File::OpenRead(from);
            File target = File::CreateNew(work);
            if (FileExists(path))
                CopyModeAndOwner(path, target);
            CopyBytes(source, target, source.Size());
            target.Flush();
        }
        ReplaceFile(work, path);
        FlushFolder(FolderOf(path));
    }

    // Puts the targets of `changes` whose index `which` holds back as they were before the mod, from
    // the saved bytes in `savedFolder`: each archive in one import, each file in one step.
    void PutBack(const std::vector<ModChange>& changes, const std::vector<std::size_t>& which,
                 const std::string& savedFolder) const
    {
        NoProgress quiet;
        for (const std::string& relative : ArchivesOf(changes)) {
            std::vector<std::string> files;
            std::vector<std::string> removedNames;
            for (std::size_t i : which) {
                const ModChange& change = changes[i];
                if (change.kind != ModChange::Kind::Entry || change.archive != relative)
                    continue;
                if (change.Replaces())
                    files.push_back(savedFolder + change.saved);
                else
                    removedNames.push_back(change.name);
            }
            if (files.empty() && removedNames.empty())
                continue;
            Archive archive = Archive::Open(ArchivePath(relative));
            ImportPlan plan = archive.PlanImport(files);
            for (const std::string& name : removedNames)
                for (std::int32_t index : archive.EntriesNamed(name))
                    plan.removed.push_back(index);
            archive.Import(plan, quiet);
        }
        for (std::size_t i : which) {
            const ModChange& change = changes[i];
            if (change.kind != ModChange::Kind::File)
                continue;
            std::string path = game.root + change.name;
            if (change.Replaces()) {
                PutFile(savedFolder + change.saved, path);
            } else if (RemoveName(path)) {
                FlushFolder(FolderOf(path));
            }
        }
    }

    // Finishes or undoes the transaction its record tells of, as the protocol says; the French text
    // of which, and of what did not come back as the record says in `problems`. `undo`: the install
    // that is at work failed, and every target it may have written goes back.
    // `known`: the state of each target of the record, read just before it was put in place.
    std::string Settle(bool undo = false, std::string* problems = nullptr,
                       const std::vector<ContentState>* known = nullptr)
    {
        // What a command that died before its transaction record was in place left is no one's: the
        // saved bytes, the record being written, the markers beside the archives.
        RemoveName(TransactionPath() + ".new");
        if (!StatusOfName(TransactionPath()).exists) {
            for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
                std::string name = item.path().filename().string();
                if (name.starts_with(".new-") || name.starts_with(".old-"))
                    RemoveTree(item.path().string());
            }
            for (const RegisteredArchive& archive : game.archives)
                RemoveMarker(archive.path);
            return {};
        }
        std::optional<Record> record;
        if (StatusOfName(TransactionPath()).regularFile)
            record = ParseRecord(ReadText(TransactionPath()));
        if (!record || record->root != resolvedRoot || record->kind == RecordKind::Installed)
            Refuse("Le fichier " + TransactionPath() +
                   " devrait dire quelle installation ou désinstallation de mod a été interrompue, mais ne "
                   "peut pas servir : les mods de ce dossier de jeu ne peuvent pas être changés tant qu'il est "
                   "là. Il peut être supprimé.");
        const std::vector<ModChange>& changes = record->mod.changes;
        std::string modFolder = folder + ModFolderName(record->mod.name) + "/";
        std::string savedFolder = folder + record->folder + "/";
        // Each archive's own work files are settled by its open; the files' own are removed.
        for (const ModChange& change : changes)
            if (change.kind == ModChange::Kind::File && RemoveName(FileWorkName(game.root + change.name)))
                FlushFolder(FolderOf(game.root + change.name));
        std::vector<ContentState> states;
        if (known) {
            states = *known;
        } else {
            SharedWorkInHand inHand;
            states = StatesOf(changes);
        }
        std::vector<std::size_t> putBack;
        std::string leftAlone;
        bool allNew = true;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            bool isNew = states[i] == (record->kind == RecordKind::Uninstall ? record->current[i] : changes[i].after);
            allNew &= isNew;
            if (isNew || (undo && states[i] != changes[i].before))
                putBack.push_back(i);
            else if (states[i] != changes[i].before)
                leftAlone += "\n" + changes[i].Shown();
        }
        bool finish = !undo && (record->kind == RecordKind::Uninstall || allNew ||
                                (fs::exists(modFolder) && !fs::exists(savedFolder)));
        std::string text;
        if (record->kind == RecordKind::Install && finish) {
            if (fs::exists(savedFolder)) {
                RenameFolder(savedFolder, modFolder);
                FlushFolder(folder);
            }
            text = "L'installation interrompue du mod « " + PrintableUtf8(record->mod.name) + " » a été terminée.";
        } else {
            {
                SharedWorkInHand inHand;
                PutBack(changes, putBack, savedFolder);
                std::vector<ContentState> now = StatesOf(changes);
                for (std::size_t i : putBack)
                    if (now[i] != changes[i].before && problems)
                        *problems += "« " + changes[i].Shown() + " » ne tient pas ce qu'il tenait avant le mod.\n";
            }
            if (record->kind == RecordKind::Uninstall) {
                std::string old = folder + ".old-" + Encoded(record->mod.name, false);
                if (fs::exists(modFolder)) {
                    RenameFolder(modFolder, old);
                    FlushFolder(folder);
                }
                text =
                    "La désinstallation interrompue du mod « " + PrintableUtf8(record->mod.name) + " » a été terminée.";
            } else {
                text = "L'installation interrompue du mod « " + PrintableUtf8(record->mod.name) + " » a été annulée.";
            }
        }
        if (!leftAlone.empty())
            text += " Changé depuis par un autre programme, laissé tel quel :" + leftAlone;
        End(changes);
        for (const char* prefix : {".new-", ".old-"})
            RemoveTree(folder + prefix + Encoded(record->mod.name, false));
        return text;
    }

    std::vector<Record> Records() const
    {
        std::vector<Record> records;
        for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
            std::string name = item.path().filename().string();
            if (!name.starts_with("mod-"))
                continue;
            std::string path = item.path().string() + "/record";
            std::optional<Record> record =
                StatusOfName(path).regularFile ? ParseRecord(ReadText(path)) : std::optional<Record>();
            if (!record || record->root != resolvedRoot || ModFolderName(record->mod.name) != name)
                Refuse("Le fichier " + path + " devrait dire ce qu'un mod installé a changé, mais ne peut pas servir.");
            records.push_back(std::move(*record));
        }
        std::sort(records.begin(), records.end(),
                  [](const Record& a, const Record& b) { return a.mod.sequence < b.mod.sequence; });
        return records;
    }

    // The transaction is in place and durable before the game folder changes, each archive it changes
    // marked before, so that from the record on an open of any of them hands it over.
    void Begin(const Record& transaction) const
    {
        for (const std::string& relative : ArchivesOf(transaction.mod.changes))
            PlaceMarker(ArchivePath(relative));
        PublishText(TransactionPath(), RecordText(transaction));
    }

    // The record goes first: a marker without it is a leftover that anyone removes.
    void End(const std::vector<ModChange>& changes) const
    {
        RemoveName(TransactionPath());
        FlushFolder(folder);
        RemoveMarkers(changes);
    }
};

ModStore::ModStore(const GameFolder& folder)
    : private_(std::make_unique<Private>()), folder_(StoreFolderOf(folder.root))
{
    private_->game = folder;
    private_->resolvedRoot = ResolveLinks(folder.root);
    private_->folder = folder_;
    private_->lockPath = folder_ + "lock";
    MakeFolder(folder_);
    if (!StatusOfName(private_->lockPath).exists)
        File::Create(private_->lockPath);
    if (!private_->lock.Lock(private_->lockPath))
        throw ArchiveError(
            ArchiveError::Kind::InUse,
            "Une autre commande installe ou retire un mod dans ce dossier de jeu ; rien n'a été changé.");
    settled_ = private_->Settle();
}

ModStore::~ModStore() = default;

std::vector<InstalledMod> ModStore::Installed() const
{
    std::vector<InstalledMod> mods;
    for (Record& record : private_->Records())
        mods.push_back(std::move(record.mod));
    return mods;
}

namespace {

// A mod's file and where it goes.
struct Placed {
    std::string source;
    std::string relative;  // in the mod folder
};

// The game path of a mod's path `parts`, each component matched with ASCII case ignored: several
// that match are refused, none keeps the mod's spelling from there on.
std::string GamePathOf(const std::string& root, const std::vector<std::string>& parts, const std::string& shown)
{
    std::string path = root;
    bool found = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        if (found) {
            std::vector<std::string> candidates;
            std::error_code error;
            for (const fs::directory_entry& item : fs::directory_iterator(path.empty() ? "." : path, error))
                if (EqualsIgnoringAsciiCase(item.path().filename().string(), parts[i]))
                    candidates.push_back(item.path().filename().string());
            if (candidates.size() > 1)
                Refuse("Plusieurs fichiers du dossier du jeu répondent à « " + shown +
                       " » (la casse mise à part) : le mod ne peut pas dire lequel il remplace.");
            found = candidates.size() == 1;
            if (found)
                name = candidates.front();
        }
        path += name + (i + 1 < parts.size() ? "/" : "");
    }
    return path;
}

std::vector<std::string> PartsOf(const std::string& relative)
{
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(relative))
        parts.push_back(part.string());
    return parts;
}

// A name of the mod that the game folder can hold: UTF-8 of Windows-1252 characters, no control.
void RequireWindowsName(const std::string& name, const std::string& shown)
{
    TextFault fault = TextFault::None;
    std::string bytes = Utf8ToCp1252Strict(name, fault);
    if (fault != TextFault::None || !IsExtractableName(bytes))
        Refuse("Le nom « " + PrintableUtf8(shown) + " » ne s'écrit pas en Windows-1252 : le jeu ne peut pas le lire.");
}

}  // namespace

ModStore::InstallPlan ModStore::PlanInstall(const std::string& modFolder, const std::string& name) const
{
    const GameFolder& game = private_->game;
    InstallPlan plan;
    std::string folder = fs::path(modFolder).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!IsFolder(folder) || IsSymbolicLink(folder))
        Refuse("Le mod doit être un dossier : " + PrintableUtf8(modFolder));
    plan.name = name.empty() ? fs::path(folder).filename().string() : name;
    // The name is one line of the list of mods, and the store's folders are named after it: no
    // control character, and short enough, encoded, for a folder name (255 bytes on Linux's file
    // systems) with the longest prefix the store gives it.
    std::string shown;
    bool control = false;
    for (char c : plan.name) {
        auto byte = static_cast<unsigned char>(c);
        control |= byte < 0x20 || byte == 0x7F;
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += byte < 0x20 || byte == 0x7F ? std::string(escaped) : std::string(1, c);
    }
    constexpr std::size_t LongestFolderName = 255;
    if (plan.name.empty() || plan.name.find('/') != std::string::npos || !IsValidUtf8(plan.name) || control ||
        (".new-" + Encoded(plan.name, false)).size() > LongestFolderName)
        Refuse("Le nom de mod « " + PrintableUtf8(shown) + " » ne convient pas.");
    for (const Record& record : private_->Records())
        if (record.mod.name == plan.name)
            Refuse("Un mod nommé « " + PrintableUtf8(plan.name) + " » est déjà installé dans ce dossier de jeu.");

    std::string root = game.root;
    std::string resolvedRoot = ResolveLinks(root);
    if (!resolvedRoot.ends_with("/"))
        resolvedRoot += "/";
    // The archives the game loads, and their directory files, by their game paths.
    std::map<std::string, std::size_t> archiveAt;
    std::set<std::string> loadedFiles;
    for (std::size_t i = 0; i < game.archives.size(); ++i) {
        std::string path = AsciiUpperText(game.archives[i].path);
        archiveAt.emplace(path, i);
        loadedFiles.insert(path);
        loadedFiles.insert(AsciiUpperText(DirPathFor(game.archives[i].path)));
    }
    std::vector<SurveyedArchive> survey = SurveyArchives(game);

    std::map<std::size_t, std::vector<Placed>> entries;  // by archive
    std::vector<Placed> files;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string relative = pending.back();
        pending.pop_back();
        std::string here = folder + "/" + relative;
        std::vector<std::string> names;
        for (const fs::directory_entry& item : fs::directory_iterator(here))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& itemName : names) {
            std::string itemRelative = relative + itemName;
            std::string itemPath = folder + "/" + itemRelative;
            std::string shown = PrintableUtf8(itemRelative);
            RequireWindowsName(itemName, itemRelative);
            fs::file_status status = fs::symlink_status(itemPath);
            if (fs::is_symlink(status))
                Refuse("« " + shown +
                       " » est un lien : le mod ne peut pas écrire hors du dossier du jeu par un lien, "
                       "et un lien n'est pas suivi.");
            std::string gamePath = GamePathOf(root, PartsOf(itemRelative), shown);
            std::string key = AsciiUpperText(gamePath);
            if (fs::is_directory(status)) {
                auto archive = archiveAt.find(key);
                if (archive != archiveAt.end()) {
                    for (const fs::directory_entry& item : fs::directory_iterator(itemPath)) {
                        std::string entryName = item.path().filename().string();
                        RequireWindowsName(entryName, itemRelative + "/" + entryName);
                        if (!fs::is_regular_file(item.symlink_status()))
                            Refuse("« " + shown + "/" + PrintableUtf8(entryName) +
                                   " » n'est pas un fichier : le dossier d'une archive ne tient que ses entrées.");
                        entries[archive->second].push_back({item.path().string(), itemRelative + "/" + entryName});
                    }
                } else if (EqualsIgnoringAsciiCase(fs::path(itemName).extension().string(), ".img")) {
                    Refuse("« " + shown +
                           " » n'est pas une archive que le jeu charge : le mod ne peut pas y mettre "
                           "d'entrées.");
                } else {
                    pending.push_back(itemRelative + "/");
                }
                continue;
            }
            if (!fs::is_regular_file(status))
                Refuse("« " + shown + " » n'est pas un fichier ordinaire.");
            if (loadedFiles.count(key))
                Refuse("« " + shown +
                       " » est une archive que le jeu charge (ou son répertoire) : le mod doit tenir ses "
                       "entrées dans un dossier du même nom.");
            if (relative.empty() && ViewOf(game.Profile(), Utf8ToCp1252(itemName)).registered) {
                // The archive whose copy of the name the game uses, else gta3.img.
                std::string entryName = Utf8ToCp1252(itemName);
                std::vector<std::size_t> holders;
                for (std::size_t a = 0; a < survey.size(); ++a)
                    for (const ArchiveEntry& entry : survey[a].entries)
                        if (EqualsIgnoringAsciiCase(entry.Name(), entryName)) {
                            holders.push_back(a);
                            break;
                        }
                std::size_t target = 0;
                if (!holders.empty())
                    target = game.Profile().firstArchiveWins ? holders.front() : holders.back();
                else
                    for (std::size_t a = 0; a < game.archives.size(); ++a)
                        if (game.archives[a].source == RegisteredArchive::Source::BuiltIn &&
                            EqualsIgnoringAsciiCase(FileNameOf(game.archives[a].path), "gta3.img")) {
                            target = a;
                            break;
                        }
                entries[target].push_back({itemPath, itemRelative});
                continue;
            }
            // A file of the game folder: its folder must lie inside the game folder, and not be reached
            // through a link; a link in its place would send the write elsewhere.
            std::string parent = FolderOf(gamePath);
            if (!IsFolder(parent))
                Refuse("Le dossier de « " + shown + " » n'existe pas dans le dossier du jeu.");
            std::string resolvedParent = ResolveLinks(parent);
            if (!(resolvedParent + "/").starts_with(resolvedRoot) && resolvedParent + "/" != resolvedRoot)
                Refuse("« " + shown + " » mènerait hors du dossier du jeu.");
            NameStatus there = StatusOfName(gamePath);
            if (there.exists && !there.regularFile)
                Refuse("« " + Relative(root, gamePath) +
                       " » n'est pas un fichier ordinaire du dossier du jeu : le mod "
                       "ne le remplace pas.");
            for (const Placed& other : files)
                if (EqualsIgnoringAsciiCase(other.relative, Relative(root, gamePath)))
                    Refuse("Deux fichiers du mod vont au même endroit : « " + shown + " ».");
            files.push_back({itemPath, Relative(root, gamePath)});
        }
    }

    for (auto& [index, placed] : entries) {
        const RegisteredArchive& registration = game.archives[index];
        if (survey[index].state != ArchiveState::Present)
            Refuse("L'archive " + registration.shown + " est " + StateText(survey[index].state) +
                   " : le mod ne peut pas y mettre d'entrées.");
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.source < b.source; });
        std::vector<std::string> sources;
        for (const Placed& item : placed)
            sources.push_back(item.source);
        Archive archive = Archive::Open(registration.path);
        ImportPlan import = archive.PlanImport(sources);
        for (const ImportItem& item : import.items) {
            ModChange change;
            change.kind = ModChange::Kind::Entry;
            change.archive = Relative(root, registration.path);
            change.name = item.replaces ? std::string(archive.Entry(item.index).Name()) : item.name;
            change.before.present = item.replaces;  // its hashes are taken when it is saved
            change.source = item.path;
            plan.changes.push_back(std::move(change));
        }
    }
    for (const Placed& file : files) {
        ModChange change;
        change.kind = ModChange::Kind::File;
        change.name = file.relative;
        change.before.present = FileExists(root + file.relative);
        change.source = file.source;
        plan.changes.push_back(std::move(change));
    }
    if (plan.changes.empty())
        Refuse("Le mod « " + PrintableUtf8(plan.name) + " » ne contient aucun fichier.");
    return plan;
}

void ModStore::Install(const InstallPlan& plan, Progress& progress)
{
    Private& store = *private_;
    std::string staged = store.folder + ".new-" + Encoded(plan.name, false) + "/";
    Record transaction;
    transaction.kind = RecordKind::Install;
    transaction.root = store.resolvedRoot;
    transaction.mod.name = plan.name;
    transaction.mod.date = UtcTimeNow("%Y-%m-%d %H:%M");
    std::vector<Record> installed = store.Records();
    transaction.mod.sequence = installed.empty() ? 1 : installed.back().mod.sequence + 1;
    transaction.mod.changes = plan.changes;
    transaction.folder = ".new-" + Encoded(plan.name, false);
    std::vector<ModChange>& changes = transaction.mod.changes;

    // The replaced bytes saved, every hash taken.
    RemoveTree(staged);
    try {
        MakeFolder(staged + "saved");
        progress.Report("Sauvegarde de ce que le mod remplace...", 0, static_cast<int>(changes.size()));
        int savedArchives = 0;
        int savedFiles = 0;
        for (const std::string& relative : store.ArchivesOf(changes)) {
            Archive archive = Archive::Open(store.ArchivePath(relative));
            EntryDataReader reader(archive);
            NameIndex index = IndexOf(archive);
            std::string savedArchive = "saved/" + std::to_string(savedArchives++) + "/";
            MakeFolder(staged + savedArchive);
            for (ModChange& change : changes) {
                if (change.kind != ModChange::Kind::Entry || change.archive != relative)
                    continue;
                progress.CheckCancelled();
                File source = File::OpenRead(change.source);
                change.after = StateOfFile(source, true);
                if (!change.Replaces())
                    continue;
                std::vector<std::uint8_t> bytes = reader.ReadWhole(index.at(AsciiUpperText(change.name)).at(0));
                change.before = StateOfBytes(bytes);
                change.saved = savedArchive + Cp1252ToUtf8(change.name);
                File copy = File::CreateNew(staged + change.saved);
                copy.Write(bytes.data(), bytes.size());
            }
        }
        for (ModChange& change : changes) {
            if (change.kind != ModChange::Kind::File)
                continue;
            progress.CheckCancelled();
            File source = File::OpenRead(change.source);
            change.after = StateOfFile(source, false);
            if (!change.Replaces())
                continue;
            change.saved = "saved/file-" + std::to_string(++savedFiles);
            std::string path = store.game.root + change.name;
            File original = File::OpenRead(path);
            change.before = StateOfFile(original, false);
            original.Seek(0);
            File copy = File::CreateNew(staged + change.saved);
            CopyBytes(original, copy, original.Size());
        }
        Record record = transaction;
        record.kind = RecordKind::Installed;
        record.folder.clear();
        File recordFile = File::CreateNew(staged + "record");
        std::string text = RecordText(record);
        recordFile.Write(text.data(), text.size());
        // The saved bytes, the record and their folders, flushed at once.
        FlushFileSystem(store.folder);
    } catch (...) {
        RemoveTree(staged);
        throw;
    }

    store.Begin(transaction);
    try {
        SharedWorkInHand inHand;
        int step = 0;
        for (const std::string& relative : store.ArchivesOf(changes)) {
            Archive archive = Archive::Open(store.ArchivePath(relative));
            std::vector<std::string> sources;
            for (const ModChange& change : changes)
                if (change.kind == ModChange::Kind::Entry && change.archive == relative)
                    sources.push_back(change.source);
            progress.Report("Installation dans " + relative + "...", step, static_cast<int>(changes.size()));
            archive.Import(archive.PlanImport(sources), progress);
            step += static_cast<int>(sources.size());
        }
        for (const ModChange& change : changes) {
            if (change.kind != ModChange::Kind::File)
                continue;
            progress.CheckCancelled();
            progress.Report("Installation de " + change.name + "...", step++, static_cast<int>(changes.size()));
            Private::PutFile(change.source, store.game.root + change.name);
        }
        std::vector<ContentState> now = store.StatesOf(changes);
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (now[i] != changes[i].after)
                Refuse("« " + changes[i].Shown() +
                       " » ne tient pas ce que le mod y a mis : un fichier du mod a "
                       "changé pendant l'installation. Rien n'a été changé.");
        RenameFolder(staged, store.folder + ModFolderName(plan.name));
        FlushFolder(store.folder);
    } catch (...) {
        // Undone as the next command would undo it; if that fails too, the next command does.
        try {
            try {
                store.Settle(true);
            } catch (const Interrupted&) {
                store.Settle(true);  // a Ctrl-C is told once: this is not stopped
            }
        } catch (...) {
            // The failure to report is the first one; the next command settles the rest.
        }
        throw;
    }
    store.End(transaction.mod.changes);
}

ModStore::UninstallPlan ModStore::PlanUninstall(const std::string& name, bool force) const
{
    std::vector<Record> records = private_->Records();
    auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.mod.name == name; });
    if (found == records.end())
        Refuse("Aucun mod nommé « " + PrintableUtf8(name) + " » n'est installé dans ce dossier de jeu.");
    UninstallPlan plan;
    plan.mod = found->mod;
    for (auto later = found + 1; later != records.end(); ++later)
        for (const ModChange& change : plan.mod.changes)
            for (const ModChange& theirs : later->mod.changes)
                if (change.SameTarget(theirs))
                    Refuse("Le mod « " + PrintableUtf8(later->mod.name) + " », installé après, change aussi « " +
                           change.Shown() + " » : il faut le désinstaller d'abord.");
    std::vector<ContentState> states = private_->StatesOf(plan.mod.changes);
    for (std::size_t i = 0; i < plan.mod.changes.size(); ++i) {
        const ModChange& change = plan.mod.changes[i];
        if (states[i] == change.before)
            continue;  // already as it was
        if (states[i] == change.after || force) {
            plan.restored.push_back(change);
            plan.current.push_back(states[i]);
        } else {
            plan.leftAlone.push_back(change);
        }
    }
    return plan;
}

std::string ModStore::Uninstall(const UninstallPlan& plan, Progress& progress)
{
    Private& store = *private_;
    Record transaction;
    transaction.kind = RecordKind::Uninstall;
    transaction.root = store.resolvedRoot;
    transaction.mod = plan.mod;
    transaction.mod.changes = plan.restored;
    transaction.current = plan.current;
    transaction.folder = ModFolderName(plan.mod.name);
    progress.Report("Désinstallation...", 0, 1);
    store.Begin(transaction);
    // From here on the uninstall is finished, now or by the next command: it is not stopped.
    std::string problems;
    try {
        store.Settle(false, &problems, &plan.current);
    } catch (const Interrupted&) {
        // A Ctrl-C is told once; the settling again is not stopped.
        problems.clear();
        store.Settle(false, &problems);
    }
    progress.Report("Désinstallation...", 1, 1);
    return problems;
}

void HandModWorkToTheirStore()
{
    SetSharedWorkSettler([](const std::string& imgPath) {
        std::string settled;
        if (std::optional<GameFolder> game = GameFolderAround(imgPath))
            settled = ModStore(*game).Settled();
        // A marker that no transaction names (of a command that died before its record, or of no game
        // folder) is a leftover: it goes.
        RemoveMarker(imgPath);
        return settled;
    });
}

std::vector<InstalledMod> InstalledModsOf(const GameFolder& folder)
{
    if (!IsFolder(StoreFolderOf(folder.root)))
        return {};
    return ModStore(folder).Installed();
}

std::string SettleInterruptedModWork(const GameFolder& folder)
{
    if (!StatusOfName(StoreFolderOf(folder.root) + "transaction").exists)
        return {};
    return ModStore(folder).Settled();
}

}  // namespace dunvik
