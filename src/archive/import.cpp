#include "archive.h"

#include "packed_copy.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "sector_copy.h"
#include "text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

namespace dunvik {
namespace {

[[noreturn]] void Refuse(const std::string& text) { throw ArchiveError(ArchiveError::Kind::Refused, text); }

[[noreturn]] void RefuseTooLarge()
{
    Refuse("L'archive importée atteindrait 2 Gio, la taille qu'un fichier IMG ne peut pas atteindre.");
}

// The regular files directly inside a folder, in byte order of their names. Links are not
// followed: what a folder holds is what the user sees in it.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::string prefix = folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
        // A link is skipped before anything follows it: a loop of links is no error.
        if (!item.is_symlink() && item.is_regular_file())
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(prefix + name);
    return files;
}

// The length of a file that an import may read, opened as the copy will open it.
std::int64_t ReadableLength(const std::string& path, const std::vector<std::string>& archiveFiles)
{
    std::optional<File> file;
    try {
        file.emplace(File::OpenRead(path));
    } catch (const IoError& error) {
        Refuse("Impossible de lire '" + PrintableUtf8(path) + "' : " + WithFullStop(error.what()));
    }
    RequireOutsideArchive(*file, path, archiveFiles);
    return file->Size();
}

}  // namespace

int ImportPlan::Replaced() const
{
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const ImportItem& i) { return i.replaces; }));
}

int ImportPlan::Added() const { return static_cast<int>(items.size()) - Replaced(); }

std::vector<std::string> FilesToImport(const std::vector<std::string>& sources)
{
    std::vector<std::string> files;
    for (const std::string& source : sources) {
        if (IsFolder(source)) {
            std::vector<std::string> inside = FilesIn(source);
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            RequireRegularFile(source);
            files.push_back(source);
        }
    }
    return files;
}

ImportPlan Archive::PlanImport(const std::vector<std::string>& files) const
{
    // Looked up once per file: a folder of many files into a large archive stays quick.
    std::unordered_map<std::string, std::vector<std::int32_t>> entriesByName;
    for (std::int32_t i = 0; i < Count(); ++i)
        entriesByName[AsciiUpperText(Entry(i).Name())].push_back(i);
    std::map<std::string, std::string> fileByName;
    std::vector<std::string> archiveFiles = format_->OwnFiles();
    ImportPlan plan;
    std::int64_t bytes = 0;  // the data of the result
    std::vector<bool> replaced(entries_.size(), false);
    std::int32_t next = Count();
    for (const std::string& path : files) {
        ImportItem item;
        item.path = path;
        item.name = NameToCp1252(FileNameOf(path));
        if (item.name.size() > Form().longestName)
            Refuse("Le nom '" + DisplayName(item.name) + "' est trop long : " + LongestNameRule(Form()) + ".");
        if (item.name.empty())
            Refuse("Le fichier '" + PrintableUtf8(path) + "' n'a pas de nom.");
        auto [same, inserted] = fileByName.emplace(AsciiUpperText(item.name), path);
        if (!inserted)
            Refuse("Les fichiers '" + PrintableUtf8(same->second) + "' et '" + PrintableUtf8(path) +
                   "' portent le même nom.");
        item.length = ReadableLength(path, archiveFiles);
        RequireEntryFits(path, item.length);
        auto found = entriesByName.find(AsciiUpperText(item.name));
        std::vector<std::int32_t> matches = found == entriesByName.end() ? std::vector<std::int32_t>() : found->second;
        if (matches.size() > 1) {
            std::string indices;
            for (std::int32_t index : matches)
                indices += (indices.empty() ? "#" : ", #") + std::to_string(index);
            Refuse("Le nom '" + DisplayName(item.name) + "' désigne " + std::to_string(matches.size()) +
                   " entrées de l'archive (" + indices + ") ; « dunvik-cli check » les signale.");
        }
        item.replaces = !matches.empty();
        item.index = item.replaces ? matches.front() : next++;
        if (item.replaces)
            replaced[static_cast<std::size_t>(item.index)] = true;
        // Checked file by file: lengths of sparse files near 2^63 would overflow the sum.
        bytes += SectorsFor(std::min(item.length, DataFileLimit)) * SectorSize;
        if (!FitsDataFile(bytes))
            RefuseTooLarge();
        plan.items.push_back(std::move(item));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!replaced[i])
            bytes += entries_[i].DataLength();
    // The directory may take the first sectors of the data file.
    bytes += format_->FirstDataUnit(static_cast<std::size_t>(next)) * Form().unit;
    if (!FitsDataFile(bytes))
        RefuseTooLarge();
    return plan;
}

void Archive::Import(const ImportPlan& plan, Progress& progress)
{
    std::vector<const ImportItem*> replacing(entries_.size(), nullptr);
    std::vector<const ImportItem*> added;
    std::vector<bool> removed(entries_.size(), false);
    for (std::int32_t index : plan.removed)
        removed.at(static_cast<std::size_t>(index)) = true;
    for (const ImportItem& item : plan.items) {
        if (item.replaces)
            replacing[static_cast<std::size_t>(item.index)] = &item;
        else
            added.push_back(&item);
    }
    int total = Count() - static_cast<int>(plan.removed.size()) + static_cast<int>(added.size());
    // The file's bytes as planned: one that changed meanwhile would give an entry nobody chose.
    auto copyFile = [&](PackedCopy& copy, const ArchiveEntry& entry, const ImportItem& item) {
        File source = File::OpenRead(item.path);
        if (source.Size() != item.length)
            Refuse("Le fichier '" + PrintableUtf8(item.path) + "' a changé pendant l'importation.");
        ArchiveEntry placed = copy.FromFile(entry, source, item.length);
        if (source.Size() != item.length)
            Refuse("Le fichier '" + PrintableUtf8(item.path) + "' a changé pendant l'importation.");
        return placed;
    };
    progress.Report("Importation...", 0, total);
    WriteAnew(static_cast<std::size_t>(total), [&](PackedCopy& copy) {
        std::vector<ArchiveEntry> entries;
        entries.reserve(static_cast<std::size_t>(total));
        auto step = [&] {
            int done = static_cast<int>(entries.size()) + 1;
            progress.Report(ProgressText("Importation... ", done, total), done, total);
            progress.CheckCancelled();
        };
        for (std::int32_t i = 0; i < Count(); ++i) {
            if (removed[static_cast<std::size_t>(i)])
                continue;
            step();
            const ImportItem* item = replacing[static_cast<std::size_t>(i)];
            if (item) {
                entries.push_back(copyFile(copy, Entry(i), *item));
            } else {
                RequireDataInside(i, copy.OldSize());
                entries.push_back(copy.Old(Entry(i)));
            }
        }
        for (const ImportItem* item : added) {
            step();
            ArchiveEntry entry;
            entry.SetName(item->name);
            entries.push_back(copyFile(copy, entry, *item));
        }
        return entries;
    });
}

}  // namespace dunvik
