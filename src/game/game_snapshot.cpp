#include "game_snapshot.h"

#include "archive/archive_error.h"
#include "archive/text.h"
#include "data_file_text.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/desktop_integration.h"
#include "platform/io_error.h"
#include "platform/utc_time.h"
#include "platform/xxh3.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>

namespace dunvik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Magic = "DVKSNAP1\n";
constexpr std::size_t Chunk = std::size_t{1} << 20;

std::string HexOf(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

// Records: a tag, then fields separated by spaces; a text field is its length, ":", its bytes.
class RecordWriter {
public:
    RecordWriter& Tag(char tag)
    {
        if (!out_.empty() && out_.back() != '\n')
            out_ += '\n';
        out_ += tag;
        return *this;
    }
    RecordWriter& Text(std::string_view text)
    {
        out_ += ' ' + std::to_string(text.size()) + ':';
        out_.append(text);
        return *this;
    }
    RecordWriter& Number(std::int64_t value)
    {
        out_ += ' ' + std::to_string(value);
        return *this;
    }
    RecordWriter& Unsigned(std::uint64_t value)
    {
        out_ += ' ' + std::to_string(value);
        return *this;
    }
    std::string Finish()
    {
        out_ += '\n';
        std::uint64_t sum = Xxh3::Of(out_);
        out_ += "Z " + HexOf(sum) + "\n";
        return std::move(out_);
    }

private:
    std::string out_{Magic};
};

[[noreturn]] void Damaged(const std::string& path)
{
    throw ArchiveError(ArchiveError::Kind::Refused,
                       "L'état enregistré " + PrintableUtf8(path) + " est endommagé : il ne peut être lu.");
}

class RecordReader {
public:
    RecordReader(std::string_view bytes, std::string path) : bytes_(bytes), path_(std::move(path)) {}

    // Only the line break of the last record is left.
    bool AtEnd() const { return at_ >= bytes_.size() || (at_ + 1 == bytes_.size() && bytes_[at_] == '\n'); }
    char Tag()
    {
        if (at_ < bytes_.size() && bytes_[at_] == '\n')
            ++at_;
        if (at_ >= bytes_.size())
            Damaged(path_);
        return bytes_[at_++];
    }
    std::string Text()
    {
        std::uint64_t length = Unsigned(':');
        if (length > bytes_.size() - at_)
            Damaged(path_);
        std::string text(bytes_.substr(at_, length));
        at_ += length;
        return text;
    }
    std::int64_t Number()
    {
        Space();
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(bytes_.data() + at_, bytes_.data() + bytes_.size(), value);
        if (error != std::errc())
            Damaged(path_);
        at_ = static_cast<std::size_t>(end - bytes_.data());
        return value;
    }
    std::uint64_t Unsigned(char after = '\0')
    {
        Space();
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(bytes_.data() + at_, bytes_.data() + bytes_.size(), value);
        if (error != std::errc())
            Damaged(path_);
        at_ = static_cast<std::size_t>(end - bytes_.data());
        if (after) {
            if (at_ >= bytes_.size() || bytes_[at_] != after)
                Damaged(path_);
            ++at_;
        }
        return value;
    }
    // A count of records to come, each at least `least` bytes long: never more than the bytes left hold.
    std::size_t Count(std::size_t least)
    {
        std::uint64_t count = Unsigned();
        if (count > (bytes_.size() - at_) / least)
            Damaged(path_);
        return static_cast<std::size_t>(count);
    }

private:
    void Space()
    {
        if (at_ >= bytes_.size() || bytes_[at_] != ' ')
            Damaged(path_);
        ++at_;
    }
    std::string_view bytes_;
    std::size_t at_ = Magic.size();
    std::string path_;
};

std::string Serialized(const GameState& state)
{
    RecordWriter out;
    out.Tag('G').Number(static_cast<int>(state.game)).Text(state.root).Text(state.takenAt);
    for (const SnapshotText& text : state.texts)
        out.Tag('T').Number(static_cast<int>(text.kind)).Number(text.present).Text(text.shown).Text(text.bytes);
    for (const SnapshotHashed& loose : state.looseFiles)
        out.Tag('L').Text(loose.name).Number(loose.size).Unsigned(loose.hash);
    for (const SnapshotArchive& archive : state.archives) {
        out.Tag('A').Text(archive.shown).Number(static_cast<std::int64_t>(archive.files.size()));
        for (const FileIdentity& file : archive.files)
            out.Unsigned(file.device)
                .Unsigned(file.inode)
                .Number(file.size)
                .Number(file.modifiedSeconds)
                .Number(file.modifiedNanoseconds);
        out.Number(static_cast<std::int64_t>(archive.entries.size()));
        for (const SnapshotHashed& entry : archive.entries)
            out.Tag('E').Text(entry.name).Number(entry.offset).Number(entry.size).Unsigned(entry.hash);
    }
    return out.Finish();
}

GameState Parsed(const std::string& bytes, const std::string& path)
{
    // The closing record: "Z " and the sum of all before it, then "\n".
    constexpr std::size_t Closing = 2 + 16 + 1;
    if (bytes.size() < Magic.size() + Closing || !bytes.starts_with(Magic) || bytes.back() != '\n' ||
        bytes.compare(bytes.size() - Closing, 2, "Z ") != 0 ||
        bytes.substr(bytes.size() - Closing + 2, 16) != HexOf(Xxh3::Of(bytes.data(), bytes.size() - Closing)))
        Damaged(path);
    std::string_view body(bytes.data(), bytes.size() - Closing);
    RecordReader in(body, path);
    GameState state;
    if (in.Tag() != 'G')
        Damaged(path);
    std::int64_t game = in.Number();
    if (game < 0 || game > static_cast<int>(Game::SA))
        Damaged(path);
    state.game = static_cast<Game>(game);
    state.root = in.Text();
    state.takenAt = in.Text();
    while (!in.AtEnd()) {
        char tag = in.Tag();
        if (tag == 'T') {
            SnapshotText& text = state.texts.emplace_back();
            std::int64_t kind = in.Number();
            if (kind < 0 || kind > static_cast<int>(TextFileKind::Placements))
                Damaged(path);
            text.kind = static_cast<TextFileKind>(kind);
            text.present = in.Number() != 0;
            text.shown = in.Text();
            text.bytes = in.Text();
        } else if (tag == 'L') {
            SnapshotHashed& loose = state.looseFiles.emplace_back();
            loose.name = in.Text();
            loose.size = in.Number();
            loose.hash = in.Unsigned();
        } else if (tag == 'A') {
            SnapshotArchive& archive = state.archives.emplace_back();
            archive.shown = in.Text();
            archive.files.resize(in.Count(10));
            for (FileIdentity& file : archive.files) {
                file.device = in.Unsigned();
                file.inode = in.Unsigned();
                file.size = in.Number();
                file.modifiedSeconds = in.Number();
                file.modifiedNanoseconds = in.Number();
            }
            archive.entries.resize(in.Count(12));
            for (SnapshotHashed& entry : archive.entries) {
                if (in.Tag() != 'E')
                    Damaged(path);
                entry.name = in.Text();
                entry.offset = in.Number();
                entry.size = in.Number();
                entry.hash = in.Unsigned();
            }
        } else {
            Damaged(path);
        }
    }
    return state;
}

// The files an archive is made of, with what tells their versions apart.
std::vector<FileIdentity> IdentitiesOf(const Archive& archive)
{
    std::vector<FileIdentity> files;
    for (const std::string& file : archive.Files())
        files.push_back(IdentityOf(file));
    return files;
}

struct Hasher {
    Progress& progress;
    std::int64_t total = 0;  // bytes to read
    std::int64_t done = 0;
    std::vector<char> buffer = std::vector<char>(Chunk);

    void Tell()
    {
        progress.Report("Lecture du jeu...", static_cast<int>(done >> 20), static_cast<int>(total >> 20));
        progress.CheckCancelled();
    }

    // The hash of `length` bytes from `start` of the open file; fewer when it ends first (the size
    // is the bytes read).
    std::pair<std::int64_t, std::uint64_t> Hash(File& file, std::int64_t start, std::int64_t length)
    {
        Xxh3 sum;
        std::int64_t read = 0;
        try {
            if (length > 0)
                file.Seek(start);
            while (read < length) {
                std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length - read, Chunk));
                std::size_t got = file.ReadSome(buffer.data(), want);
                if (got == 0)
                    break;
                sum.Add(buffer.data(), got);
                read += static_cast<std::int64_t>(got);
                done += static_cast<std::int64_t>(got);
                Tell();
            }
        } catch (const IoError&) {
            // What could not be read counts as missing: its hash is that of what was read.
        }
        return {read, sum.Value()};
    }
};

bool SameFiles(const std::vector<FileIdentity>& a, const std::vector<FileIdentity>& b)
{
    return !a.empty() && a == b &&
           std::all_of(a.begin(), a.end(), [](const FileIdentity& file) { return file.size >= 0; });
}

}  // namespace

GameState CurrentState(const LoadedGame& game, const GameState* previous, Progress& progress)
{
    GameState state;
    state.game = game.folder.game;
    state.root = game.folder.root;
    state.takenAt = UtcTimeNow("%Y-%m-%d %H:%M:%S");
    for (const LoadedTextFile& file : game.files) {
        if (file.sameAs != NoFile)
            continue;
        state.texts.push_back({file.kind, file.text.shown, file.found && file.text.opened, file.text.bytes});
    }

    Hasher hasher{progress};
    // What must be read: each archive not as the previous snapshot left it, and the loose files.
    std::vector<const SnapshotArchive*> reusable(game.archives.size(), nullptr);
    std::vector<std::vector<FileIdentity>> identities(game.archives.size());
    for (std::size_t a = 0; a < game.archives.size(); ++a) {
        if (!game.open[a])
            continue;
        identities[a] = IdentitiesOf(*game.open[a]);
        if (previous)
            for (const SnapshotArchive& before : previous->archives)
                if (EqualsIgnoringAsciiCase(before.shown, game.archives[a].registration.shown) &&
                    SameFiles(before.files, identities[a]))
                    reusable[a] = &before;
        if (!reusable[a])
            for (const ArchiveEntry& entry : game.open[a]->Entries())
                hasher.total += entry.DataLength();
    }
    for (const LooseFile& loose : game.looseFiles)
        if (loose.file.found)
            hasher.total += std::max<std::int64_t>(QueryFileSize(loose.file.path), 0);

    for (const LooseFile& loose : game.looseFiles) {
        SnapshotHashed hashed{loose.shown, 0, -1, 0};
        if (loose.file.found) {
            try {
                File file = File::OpenRead(loose.file.path);
                std::tie(hashed.size, hashed.hash) = hasher.Hash(file, 0, file.Size());
            } catch (const IoError&) {
            }
        }
        state.looseFiles.push_back(hashed);
    }
    for (std::size_t a = 0; a < game.archives.size(); ++a) {
        SnapshotArchive& archive = state.archives.emplace_back();
        archive.shown = game.archives[a].registration.shown;
        if (!game.open[a])
            continue;
        archive.files = identities[a];
        const Archive& open = *game.open[a];
        const std::vector<ArchiveEntry>& entries = open.Entries();
        archive.entries.resize(entries.size());
        std::vector<std::size_t> toRead;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            SnapshotHashed& hashed = archive.entries[e];
            hashed.name = std::string(entries[e].Name());
            hashed.offset = StoredOffset(entries[e], open.Form());
            hashed.size = entries[e].DataLength();
            const SnapshotArchive* before = reusable[a];
            if (before && e < before->entries.size() && before->entries[e].name == hashed.name &&
                before->entries[e].offset == hashed.offset && before->entries[e].size == hashed.size)
                hashed.hash = before->entries[e].hash;
            else
                toRead.push_back(e);
        }
        if (toRead.empty())
            continue;
        // In the order of the data, so that the file is read once from start to end.
        std::sort(toRead.begin(), toRead.end(),
                  [&](std::size_t x, std::size_t y) { return archive.entries[x].offset < archive.entries[y].offset; });
        try {
            File data = File::OpenRead(open.ImgFile());
            for (std::size_t e : toRead) {
                SnapshotHashed& hashed = archive.entries[e];
                auto [read, hash] = hasher.Hash(data, entries[e].start, hashed.size);
                hashed.hash = hash;
                if (read != hashed.size)
                    hashed.size = read;
            }
        } catch (const IoError&) {
            for (std::size_t e : toRead)
                archive.entries[e].size = -1;
        }
    }
    return state;
}

std::string SnapshotFolderOf(const GameFolder& folder)
{
    std::string resolved = ResolveLinks(folder.root);
    return XdgDataHome() + "/Dunvik/snapshots/" + HexOf(Xxh3::Of(resolved)) + "/";
}

std::optional<GameState> LatestSnapshot(const GameFolder& folder)
{
    std::string where = SnapshotFolderOf(folder);
    std::string latest;
    std::error_code error;
    for (fs::directory_iterator item(where, error), end; !error && item != end; item.increment(error)) {
        std::string name = item->path().filename().string();
        if (name.ends_with(".snapshot") && name > latest)
            latest = name;
    }
    if (latest.empty())
        return std::nullopt;
    std::string path = where + latest;
    std::string bytes;
    try {
        File file = File::OpenRead(path);
        bytes.resize(static_cast<std::size_t>(file.Size()));
        file.ReadExact(bytes.data(), bytes.size());
    } catch (const IoError& failure) {
        throw ArchiveError(ArchiveError::Kind::Refused, "Impossible de lire l'état enregistré " + PrintableUtf8(path) +
                                                            " : " + ErrorBoxText(failure));
    }
    return Parsed(bytes, path);
}

std::string WriteSnapshot(const GameFolder& folder, const GameState& state)
{
    std::string where = SnapshotFolderOf(folder);
    std::string bytes = Serialized(state);
    try {
        // Each folder made is flushed in its parent, so that the snapshot's name survives a power cut.
        std::vector<fs::path> made;
        std::error_code error;
        for (fs::path path = fs::path(where).parent_path(); !path.empty() && !fs::exists(path, error);
             path = path.parent_path())
            made.push_back(path);
        if (!fs::create_directories(where, error) && error)
            throw IoError(error.value());
        for (const fs::path& path : made)
            FlushFolder(path.parent_path().string());
        auto since = std::chrono::system_clock::now().time_since_epoch();
        std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
        std::string path = where + std::string(20 - std::min<std::size_t>(stamp.size(), 20), '0') + stamp + ".snapshot";
        AtomicFileWriter writer(path);
        writer.Write(bytes.data(), bytes.size());
        writer.Commit();
        return path;
    } catch (const std::exception& error) {
        throw ArchiveError(ArchiveError::Kind::Refused, "Impossible d'enregistrer l'état du jeu dans " +
                                                            PrintableUtf8(where) + " : " + ErrorBoxText(error));
    }
}

namespace {

std::string Quoted(std::string_view name) { return "« " + DisplayName(name) + " »"; }

// The lines of a text, without their breaks.
std::vector<std::string_view> LinesOf(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    for (const DataFileLine& line : DataFileLines(bytes))
        lines.push_back(line.Text(bytes));
    return lines;
}

// Above this many pairs of lines left once the common start and end are set aside, the lines in
// between are all told removed and added rather than matched.
constexpr std::size_t MatchedPairsLimit = std::size_t{4} << 20;

// The lines removed from `before` and added in `now`: each line's number (1-based) in its file.
void LineChanges(std::string_view beforeBytes, std::string_view nowBytes, std::vector<int>& removed,
                 std::vector<int>& added)
{
    std::vector<std::string_view> before = LinesOf(beforeBytes), now = LinesOf(nowBytes);
    std::size_t start = 0;
    while (start < before.size() && start < now.size() && before[start] == now[start])
        ++start;
    std::size_t endBefore = before.size(), endNow = now.size();
    while (endBefore > start && endNow > start && before[endBefore - 1] == now[endNow - 1])
        --endBefore, --endNow;
    std::size_t n = endBefore - start, m = endNow - start;
    if (n == 0 || m == 0 || n * m > MatchedPairsLimit) {
        for (std::size_t i = start; i < endBefore; ++i)
            removed.push_back(static_cast<int>(i + 1));
        for (std::size_t j = start; j < endNow; ++j)
            added.push_back(static_cast<int>(j + 1));
        return;
    }
    // The longest common subsequence of the lines in between, from their ends.
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return common[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) =
                before[start + i] == now[start + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && before[start + i] == now[start + j]) {
            ++i, ++j;
        } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
            added.push_back(static_cast<int>(start + j + 1));
            ++j;
        } else {
            removed.push_back(static_cast<int>(start + i + 1));
            ++i;
        }
    }
}

void CompareTexts(const GameState& before, const GameState& now, std::vector<GameChange>& changes)
{
    auto find = [](const GameState& state, const std::string& shown) -> const SnapshotText* {
        for (const SnapshotText& text : state.texts)
            if (EqualsIgnoringAsciiCase(text.shown, shown))
                return &text;
        return nullptr;
    };
    for (const SnapshotText& text : now.texts) {
        const SnapshotText* old = find(before, text.shown);
        if (!old || (!old->present && text.present)) {
            if (text.present)
                changes.push_back({"added", "", text.shown, "", 0, "",
                                   text.shown + " : fichier lu par le jeu, nouveau depuis l'état enregistré."});
            continue;
        }
        if (old->present && !text.present) {
            changes.push_back({"removed", "", text.shown, "", 0, "",
                               text.shown + " : fichier retiré ou illisible depuis l'état enregistré."});
            continue;
        }
        if (old->bytes == text.bytes)
            continue;
        changes.push_back({"file-changed", "", text.shown, "", 0, "", text.shown + " : fichier modifié."});
        std::vector<int> removed, added;
        LineChanges(old->bytes, text.bytes, removed, added);
        std::vector<std::string_view> oldLines = LinesOf(old->bytes), newLines = LinesOf(text.bytes);
        for (int line : removed) {
            std::string content(oldLines[static_cast<std::size_t>(line - 1)]);
            changes.push_back({"line-removed", "", text.shown, "", line, content,
                               text.shown + ", ligne " + std::to_string(line) +
                                   " de l'état enregistré, retirée : " + Cp1252ToUtf8(content)});
        }
        for (int line : added) {
            std::string content(newLines[static_cast<std::size_t>(line - 1)]);
            changes.push_back(
                {"line-added", "", text.shown, "", line, content,
                 text.shown + ", ligne " + std::to_string(line) + ", ajoutée : " + Cp1252ToUtf8(content)});
        }
    }
    for (const SnapshotText& text : before.texts)
        if (text.present && !find(now, text.shown))
            changes.push_back({"removed", "", text.shown, "", 0, "",
                               text.shown + " : fichier que le jeu ne lit plus depuis l'état enregistré."});
}

void CompareLooseFiles(const GameState& before, const GameState& now, std::vector<GameChange>& changes)
{
    auto find = [](const GameState& state, const std::string& shown) -> const SnapshotHashed* {
        for (const SnapshotHashed& loose : state.looseFiles)
            if (EqualsIgnoringAsciiCase(loose.name, shown))
                return &loose;
        return nullptr;
    };
    for (const SnapshotHashed& loose : now.looseFiles) {
        const SnapshotHashed* old = find(before, loose.name);
        bool was = old && old->size >= 0, is = loose.size >= 0;
        if (!was && is)
            changes.push_back({"added", "", loose.name, "", 0, "", loose.name + " : fichier ajouté."});
        else if (was && !is)
            changes.push_back({"removed", "", loose.name, "", 0, "", loose.name + " : fichier retiré ou illisible."});
        else if (was && (old->size != loose.size || old->hash != loose.hash))
            changes.push_back({"replaced", "", loose.name, "", 0, "", loose.name + " : fichier remplacé."});
    }
    for (const SnapshotHashed& loose : before.looseFiles)
        if (loose.size >= 0 && !find(now, loose.name))
            changes.push_back(
                {"removed", "", loose.name, "", 0, "", loose.name + " : fichier que le jeu ne charge plus."});
}

void CompareEntries(const std::string& shown, const std::vector<SnapshotHashed>& before,
                    const std::vector<SnapshotHashed>& now, std::vector<GameChange>& changes)
{
    // The k-th entry of a name (ASCII case ignored) matches the k-th of that name before.
    std::map<std::string, std::vector<const SnapshotHashed*>> old;
    for (const SnapshotHashed& entry : before)
        old[AsciiUpperText(entry.name)].push_back(&entry);
    std::map<std::string, std::size_t> met;
    for (const SnapshotHashed& entry : now) {
        std::string key = AsciiUpperText(entry.name);
        std::size_t k = met[key]++;
        auto found = old.find(key);
        if (found == old.end() || k >= found->second.size()) {
            changes.push_back(
                {"added", shown, "", entry.name, 0, "", shown + " : entrée " + Quoted(entry.name) + " ajoutée."});
            continue;
        }
        const SnapshotHashed& was = *found->second[k];
        if (was.size != entry.size || was.hash != entry.hash)
            changes.push_back(
                {"replaced", shown, "", entry.name, 0, "", shown + " : entrée " + Quoted(entry.name) + " remplacée."});
    }
    for (const SnapshotHashed& entry : before) {
        std::string key = AsciiUpperText(entry.name);
        auto count = met.find(key);
        std::size_t kept = count == met.end() ? 0 : count->second;
        auto& list = old[key];
        std::size_t k = static_cast<std::size_t>(std::find(list.begin(), list.end(), &entry) - list.begin());
        if (k >= kept)
            changes.push_back(
                {"removed", shown, "", entry.name, 0, "", shown + " : entrée " + Quoted(entry.name) + " retirée."});
    }
}

}  // namespace

std::vector<GameChange> CompareStates(const GameState& before, const GameState& now)
{
    std::vector<GameChange> changes;
    CompareTexts(before, now, changes);
    CompareLooseFiles(before, now, changes);
    auto find = [](const GameState& state, const std::string& shown) -> const SnapshotArchive* {
        for (const SnapshotArchive& archive : state.archives)
            if (EqualsIgnoringAsciiCase(archive.shown, shown))
                return &archive;
        return nullptr;
    };
    for (const SnapshotArchive& archive : now.archives) {
        const SnapshotArchive* old = find(before, archive.shown);
        if (!old)
            changes.push_back({"added", archive.shown, "", "", 0, "",
                               archive.shown + " : archive chargée par le jeu, nouvelle depuis l'état enregistré."});
        else
            CompareEntries(archive.shown, old->entries, archive.entries, changes);
    }
    for (const SnapshotArchive& archive : before.archives)
        if (!find(now, archive.shown))
            changes.push_back({"removed", archive.shown, "", "", 0, "",
                               archive.shown + " : archive que le jeu ne charge plus depuis l'état enregistré."});
    return changes;
}

}  // namespace dunvik
