#include "check.h"

#include "platform/ascii.h"
#include "platform/file.h"
#include "recovery.h"
#include "text.h"

#include <algorithm>
#include <unordered_map>

namespace dunvik {
namespace {

constexpr std::int64_t LimitSectors = DataFileLimit / SectorSize;

std::string Describe(std::int32_t index, const TDirEntry& entry)
{
    return "L'entrée #" + std::to_string(index) + " '" + DisplayName(EntryName(entry)) + "'";
}

std::string AsciiUpperName(std::string_view name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

// Sectors [first, end) that an entry names inside the 2 GiB a data file may hold.
struct Span {
    std::int64_t first;
    std::int64_t end;
    std::int32_t index;
};

}  // namespace

std::vector<Finding> InterruptedWorkFindings(const std::string& imgPath)
{
    std::vector<Finding> findings;
    ArchivePaths paths = ResolveArchivePaths(imgPath);
    std::vector<std::string> unusable = UnusableLeftovers(paths.img, paths.dir);
    for (const std::string& path : FindInterruptedWork(paths.img, paths.dir)) {
        if (std::find(unusable.begin(), unusable.end(), path) != unusable.end())
            findings.push_back({"unusable-leftover", UnusableLeftoverText(path)});
        else
            findings.push_back(
                {"interrupted", "Reste d'une commande interrompue : " + path +
                                    " (la prochaine ouverture de l'archive la terminera ou l'annulera)."});
    }
    return findings;
}

std::vector<Finding> CheckArchive(const TGTA3Archive& archive)
{
    std::vector<Finding> findings;
    if (std::int64_t extra = QueryFileSize(archive.DirFile) % static_cast<std::int64_t>(sizeof(TDirEntry)))
        findings.push_back({"partial-record", "Le fichier DIR se termine par un enregistrement incomplet de " +
                                                  std::to_string(extra) + " octets."});
    std::int64_t imgSize = -1;
    if (FileExists(archive.ImgFile))
        imgSize = File::OpenRead(archive.ImgFile).Size();
    else
        findings.push_back({"missing-img", "Le fichier IMG est introuvable."});
    if (imgSize % SectorSize > 0)
        findings.push_back({"partial-sector", "Le fichier IMG ne finit pas sur un secteur entier (" +
                                                  std::to_string(imgSize % SectorSize) + " octets en trop)."});
    std::int64_t imgSectors = imgSize < 0 ? 0 : (imgSize + SectorSize - 1) / SectorSize;

    std::vector<Span> spans;
    std::unordered_map<std::string, std::int32_t> firstWithName;
    for (std::int32_t i = 0; i < archive.Count; ++i) {
        const TDirEntry& entry = archive.Entries[static_cast<std::size_t>(i)];
        std::int64_t end = std::int64_t{entry.Offset} + entry.Size;
        if (entry.Offset < 0 || entry.Size < 0) {
            findings.push_back({"negative", Describe(i, entry) + " a un offset ou une taille négatifs (" +
                                                std::to_string(entry.Offset) + ", " + std::to_string(entry.Size) +
                                                ")."});
        } else if (end > LimitSectors) {
            findings.push_back({"out-of-range", Describe(i, entry) + " dépasse les 2 Gio qu'un fichier IMG peut " +
                                                    "compter (secteurs " + std::to_string(entry.Offset) + " à " +
                                                    std::to_string(end) + ")."});
        } else if (imgSize >= 0 && end > imgSectors) {
            findings.push_back({"past-end", Describe(i, entry) + " dépasse la fin du fichier IMG (secteurs " +
                                                std::to_string(entry.Offset) + " à " + std::to_string(end) +
                                                ", le fichier en compte " + std::to_string(imgSectors) + ")."});
        }
        if (entry.Offset >= 0 && entry.Size > 0 && entry.Offset < LimitSectors)
            spans.push_back({entry.Offset, std::min(end, LimitSectors), i});
        std::string_view name = EntryName(entry);
        if (!IsExtractableName(name))
            findings.push_back({"bad-name", Describe(i, entry) + " a un nom qui ne peut pas être extrait."});
        auto [first, inserted] = firstWithName.emplace(AsciiUpperName(name), i);
        if (!inserted)
            findings.push_back({"duplicate", Describe(i, entry) + " porte le même nom que l'entrée #" +
                                                 std::to_string(first->second) + "."});
    }

    // Each entry that starts before the furthest end seen so far overlaps the entry that reaches it.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first != b.first ? a.first < b.first : a.index < b.index; });
    std::int64_t named = 0;
    std::int64_t coveredEnd = 0;
    const Span* furthest = nullptr;
    for (const Span& span : spans) {
        if (furthest && span.first < furthest->end)
            findings.push_back({"overlap", Describe(span.index, archive.Entries[static_cast<std::size_t>(span.index)]) +
                                               " chevauche l'entrée #" + std::to_string(furthest->index) + "."});
        std::int64_t first = std::max(span.first, coveredEnd);
        std::int64_t end = std::min(span.end, imgSectors);
        if (end > first)
            named += end - first;
        coveredEnd = std::max(coveredEnd, span.end);
        if (!furthest || span.end > furthest->end)
            furthest = &span;
    }
    if (imgSectors > named)
        findings.push_back(
            {"unnamed-space", "Le fichier IMG contient " + std::to_string((imgSectors - named) * 2) +
                                  " Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait."});
    return findings;
}

}  // namespace dunvik
