/*
 * Examines a directory held in memory against the size of its data file and returns the problems
 * as French findings, without touching the disk. `EntryFindings` reports on the file first, then
 * has each entry judged alone and by name, and last has all entries laid out by position to find
 * overlaps and unused space. The three stages append to one list, so findings come out in that
 * order.
 */
#include "check.h"

#include "platform/ascii.h"
#include "text.h"

#include <algorithm>
#include <unordered_map>

namespace dunvik {
namespace {

constexpr std::int64_t LimitSectors = DataFileLimit / SectorSize;

// Sectors [first, end) that an entry names inside the 2 GiB a data file may hold.
struct Span {
    std::int64_t first;
    std::int64_t end;
    std::int32_t index;
};

// What each entry has wrong by itself or with the name of an entry before it.
void AddEntryFindings(std::vector<Finding>& findings, const std::vector<TDirEntry>& entries, std::int64_t imgSize,
                      std::int64_t imgSectors, OffsetField offsets)
{
    std::unordered_map<std::string, std::int32_t> firstWithName;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries.size()); ++i) {
        const TDirEntry& entry = entries[static_cast<std::size_t>(i)];
        std::int64_t start = StartSector(entry, offsets);
        // `start` is 64-bit, so adding the size cannot overflow as a 32-bit sum could.
        std::int64_t end = start + entry.Size;
        // The three position tests form one chain, so an entry gets at most one of these findings,
        // the first that applies.
        if (start < 0 || entry.Size < 0) {
            findings.push_back({"negative", DescribeEntry(i, entry) + " a un offset ou une taille négatifs (" +
                                                std::to_string(start) + ", " + std::to_string(entry.Size) + ")."});
        } else if (end > LimitSectors && (offsets == OffsetField::Signed || imgSize < 0)) {
            // With unsigned offsets, this is reported only when the data file is missing;
            // otherwise the entry is measured against the real end of the file below.
            findings.push_back({"out-of-range", DescribeEntry(i, entry) + " dépasse les 2 Gio qu'un fichier IMG peut " +
                                                    "compter (secteurs " + std::to_string(start) + " à " +
                                                    std::to_string(end) + ")."});
        } else if (imgSize >= 0 && end > imgSectors) {
            // `end` is exclusive: in a file of 100 sectors, an entry at 98 of size 2 ends at 100
            // and passes, while size 3 ends at 101 and is reported. A missing file skips this
            // test, or every entry with data would fail it.
            findings.push_back({"past-end", DescribeEntry(i, entry) + " dépasse la fin du fichier IMG (secteurs " +
                                                std::to_string(start) + " à " + std::to_string(end) +
                                                ", le fichier en compte " + std::to_string(imgSectors) + ")."});
        }
        std::string_view name = EntryName(entry);
        if (!IsExtractableName(name))
            findings.push_back({"bad-name", DescribeEntry(i, entry) + " a un nom qui ne peut pas être extrait."});
        // `emplace` keeps the first index stored under a name, so if entries 2, 5 and 9 share one,
        // both 5 and 9 are reported against 2. Upper-casing makes names that differ only in ASCII
        // case equal.
        auto [first, inserted] = firstWithName.emplace(AsciiUpperText(name), i);
        if (!inserted)
            findings.push_back({"duplicate", DescribeEntry(i, entry) + " porte le même nom que l'entrée #" +
                                                 std::to_string(first->second) + "."});
    }
}

// Entries whose sectors overlap, and the sectors of the data file that no entry names.
void AddSpaceFindings(std::vector<Finding>& findings, const std::vector<TDirEntry>& entries, std::int64_t imgSectors,
                      std::int64_t reservedSectors)
{
    std::vector<Span> spans;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries.size()); ++i) {
        const TDirEntry& entry = entries[static_cast<std::size_t>(i)];
        // Entries that are empty, start at a negative offset or start beyond the limit cover no
        // usable sector and are left out; an end past the limit is cut back to it.
        if (entry.Offset >= 0 && entry.Size > 0 && entry.Offset < LimitSectors)
            spans.push_back({entry.Offset, std::min(std::int64_t{entry.Offset} + entry.Size, LimitSectors), i});
    }
    // Each entry that starts before the furthest end seen so far overlaps the entry that reaches it.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first != b.first ? a.first < b.first : a.index < b.index; });
    // `named` counts the file's sectors that are accounted for, beginning with the reserved ones.
    // `coveredEnd` marks how far counting has gone, so that no sector is counted twice.
    std::int64_t named = std::min(reservedSectors, imgSectors);
    std::int64_t coveredEnd = reservedSectors;
    const Span* furthest = nullptr;
    for (const Span& span : spans) {
        // Comparing with the furthest end, not just the previous span, matters for nested entries:
        // with [0,10), [2,4) and [5,7), the third does not touch the second but still overlaps the
        // first.
        if (furthest && span.first < furthest->end)
            findings.push_back({"overlap", DescribeEntry(span.index, entries[static_cast<std::size_t>(span.index)]) +
                                               " chevauche l'entrée #" + std::to_string(furthest->index) + "."});
        // Only the part past `coveredEnd` and inside the file is added. With 20 sectors, 1
        // reserved, and spans [1,10) and [5,12), `named` grows from 1 to 10 to 12, leaving 8
        // sectors, shown as 16 Kio.
        std::int64_t first = std::max(span.first, coveredEnd);
        std::int64_t end = std::min(span.end, imgSectors);
        if (end > first)
            named += end - first;
        coveredEnd = std::max(coveredEnd, span.end);
        // On equal ends the earlier span is kept. The pointer stays valid because `spans` no
        // longer changes after the sort.
        if (!furthest || span.end > furthest->end)
            furthest = &span;
    }
    if (imgSectors > named)
        findings.push_back(
            {"unnamed-space", "Le fichier IMG contient " + std::to_string((imgSectors - named) * 2) +
                                  " Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait."});
}

}  // namespace

std::string DescribeEntry(std::int32_t index, const TDirEntry& entry)
{
    return "L'entrée #" + std::to_string(index) + " '" + DisplayName(EntryName(entry)) + "'";
}

std::vector<Finding> EntryFindings(const std::vector<TDirEntry>& entries, std::int64_t imgSize,
                                   std::int64_t reservedSectors, OffsetField offsets)
{
    std::vector<Finding> findings;
    if (imgSize < 0)
        findings.push_back({"missing-img", "Le fichier IMG est introuvable."});
    // A missing file has size -1, whose signed remainder is not above 0, so it does not also get
    // this finding.
    if (imgSize % SectorSize > 0)
        findings.push_back({"partial-sector", "Le fichier IMG ne finit pas sur un secteur entier (" +
                                                  std::to_string(imgSize % SectorSize) + " octets en trop)."});
    // Zero sectors for a missing file also means that no unnamed space is reported for it.
    std::int64_t imgSectors = imgSize < 0 ? 0 : SectorsFor(imgSize);
    AddEntryFindings(findings, entries, imgSize, imgSectors, offsets);
    AddSpaceFindings(findings, entries, imgSectors, reservedSectors);
    return findings;
}

}  // namespace dunvik
