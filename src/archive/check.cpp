#include "check.h"

#include "platform/ascii.h"
#include "text.h"

#include <algorithm>
#include <unordered_map>

namespace dunvik {
namespace {

// Sectors [first, end) that an entry names inside the 2 GiB a data file may hold.
struct Span {
    std::int64_t first;
    std::int64_t end;
    std::int32_t index;
};

// How the offsets and sizes of the findings count.
std::string UnitsWord(const FormatRow& form) { return form.unit == 1 ? "octets" : "secteurs"; }

// What each entry has wrong by itself or with the name of an entry before it.
void AddEntryFindings(std::vector<Finding>& findings, const std::vector<ArchiveEntry>& entries, std::int64_t imgSize,
                      std::int64_t imgUnits, const FormatRow& form)
{
    const std::int64_t limitUnits = DataFileLimit / form.unit;
    std::unordered_map<std::string, std::int32_t> firstWithName;
    firstWithName.reserve(entries.size());  // no rehash on the way: a large archive's names are most of the work
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries.size()); ++i) {
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        std::int64_t start = StoredOffset(entry, form);
        std::int64_t size = StoredSize(entry, form);
        std::int64_t end = start + size;
        if (start < 0 || size < 0) {
            findings.push_back(EntryFinding("negative", i, entry.Name(),
                                            " a un offset ou une taille négatifs (" + std::to_string(start) + ", " +
                                                std::to_string(size) + ")."));
        } else if (end > limitUnits && (form.offsets == OffsetField::Signed || imgSize < 0)) {
            findings.push_back(EntryFinding("out-of-range", i, entry.Name(),
                                            std::string(" dépasse les 2 Gio qu'un fichier IMG peut compter (") +
                                                UnitsWord(form) + " " + std::to_string(start) + " à " +
                                                std::to_string(end) + ")."));
        } else if (imgSize >= 0 && end > imgUnits) {
            findings.push_back(EntryFinding("past-end", i, entry.Name(),
                                            " dépasse la fin du fichier IMG (" + UnitsWord(form) + " " +
                                                std::to_string(start) + " à " + std::to_string(end) +
                                                ", le fichier en compte " + std::to_string(imgUnits) + ")."));
        }
        std::string_view name = entry.Name();
        if (!IsExtractableName(name))
            findings.push_back(EntryFinding("bad-name", i, name, " a un nom qui ne peut pas être extrait."));
        auto [first, inserted] = firstWithName.emplace(AsciiUpperText(name), i);
        if (!inserted)
            findings.push_back(EntryFinding("duplicate", i, name,
                                            " porte le même nom que l'entrée #" + std::to_string(first->second) + "."));
    }
}

// Entries whose sectors overlap, and the sectors of the data file that no entry names.
void AddSpaceFindings(std::vector<Finding>& findings, const std::vector<ArchiveEntry>& entries, std::int64_t imgUnits,
                      std::int64_t reservedUnits, const FormatRow& form)
{
    const std::int64_t limitUnits = DataFileLimit / form.unit;
    std::vector<Span> spans;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries.size()); ++i) {
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        std::int64_t start = StoredOffset(entry, form);
        std::int64_t size = StoredSize(entry, form);
        if (start >= 0 && size > 0 && start < limitUnits)
            spans.push_back({start, std::min(start + size, limitUnits), i});
    }
    // Each entry that starts before the furthest end seen so far overlaps the entry that reaches it.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first != b.first ? a.first < b.first : a.index < b.index; });
    std::int64_t named = std::min(reservedUnits, imgUnits);
    std::int64_t coveredEnd = reservedUnits;
    const Span* furthest = nullptr;
    for (const Span& span : spans) {
        if (furthest && span.first < furthest->end)
            findings.push_back(EntryFinding("overlap", span.index, entries[static_cast<std::size_t>(span.index)].Name(),
                                            " chevauche l'entrée #" + std::to_string(furthest->index) + "."));
        std::int64_t first = std::max(span.first, coveredEnd);
        std::int64_t end = std::min(span.end, imgUnits);
        if (end > first)
            named += end - first;
        coveredEnd = std::max(coveredEnd, span.end);
        if (!furthest || span.end > furthest->end)
            furthest = &span;
    }
    if (imgUnits > named)
        findings.push_back({.kind = "unnamed-space",
                            .text = "Le fichier IMG contient " +
                                    std::to_string(((imgUnits - named) * form.unit + 1023) / 1024) +
                                    " Kio qu'aucune entrée ne nomme ; une reconstruction les récupérerait.",
                            .rebuildMends = true});
}

}  // namespace

std::string DescribeEntry(std::int32_t index, std::string_view name)
{
    return "L'entrée #" + std::to_string(index) + " '" + DisplayName(name) + "'";
}

Finding EntryFinding(std::string kind, std::int32_t index, std::string_view name, const std::string& rest,
                     bool rebuildMends)
{
    return {std::move(kind), DescribeEntry(index, name) + rest, index, std::string(name), {}, 0, rebuildMends};
}

std::vector<Finding> EntryFindings(const std::vector<ArchiveEntry>& entries, std::int64_t imgSize,
                                   std::int64_t reservedUnits, const FormatRow& form)
{
    std::vector<Finding> findings;
    if (imgSize < 0)
        findings.push_back({"missing-img", "Le fichier IMG est introuvable."});
    if (imgSize % form.unit > 0)
        findings.push_back({"partial-sector", "Le fichier IMG ne finit pas sur un secteur entier (" +
                                                  std::to_string(imgSize % form.unit) + " octets en trop)."});
    std::int64_t imgUnits = imgSize < 0 ? 0 : imgSize / form.unit + (imgSize % form.unit != 0 ? 1 : 0);
    AddEntryFindings(findings, entries, imgSize, imgUnits, form);
    AddSpaceFindings(findings, entries, imgUnits, reservedUnits, form);
    return findings;
}

}  // namespace dunvik
