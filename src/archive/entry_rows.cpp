#include "archive.h"

#include "platform/collation.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace dunvik {
namespace {

void AppendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

void AppendHex8(std::string& out, std::uint32_t value)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    char digits[8];
    for (int i = 7; i >= 0; --i, value >>= 4)
        digits[i] = Hex[value & 0xF];
    out.append(digits, 8);
}

// A name's sort key and where it lies in the key arena; the first 16 bytes are kept big-endian in
// `prefix` so most comparisons end without touching the arena.
struct SortItem {
    std::uint64_t prefix[2];
    std::uint32_t begin;
    std::uint32_t length;
    std::int32_t index;
};

}  // namespace

std::string OffsetColumn(const TDirEntry& entry)
{
    std::string text;
    AppendHex8(text, static_cast<std::uint32_t>(entry.Offset) * static_cast<std::uint32_t>(SectorSize));
    return text;
}

std::string SizeColumn(const TDirEntry& entry)
{
    std::string text;
    AppendNumber(text, std::int64_t{entry.Size} * 2);
    return text + " ko";
}

void ArchiveEditor::AppendRow(std::int32_t index)
{
    const TDirEntry& entry = Archive.Entries[static_cast<std::size_t>(index)];
    lbDisplay.AppendRow([&](std::string& out) {
        AppendNumber(out, index);
        out += '%';
        out += EntryName(entry);
        out += '?';
        AppendHex8(out, static_cast<std::uint32_t>(entry.Offset) * static_cast<std::uint32_t>(SectorSize));
        out += '/';
        AppendNumber(out, std::int64_t{entry.Size} * 2);
        out += " ko";
    });
}

void ArchiveEditor::UpdateDisplay()
{
    int remembered = lbDisplay.Current();
    lbDisplay.Clear();
    ui_.SetCountPanel(std::to_string(Archive.Count) + " fichiers");
    lbDisplay.Reserve(static_cast<std::size_t>(Archive.Count), static_cast<std::size_t>(Archive.Count) * 48);
    if (Options.SortType == 1 && Archive.Count >= 2) {
        BuildRowsInNameOrder();
    } else {
        for (std::int32_t index = 0; index < Archive.Count; ++index)
            AppendRow(index);
    }
    ui_.ListRebuilt();
    // The row that had the focus keeps it, selected; when that row is gone, the focus goes to the
    // first row with nothing selected.
    if (lbDisplay.Count() > 0) {
        bool kept = remembered < lbDisplay.Count();
        if (kept)
            lbDisplay.Select(remembered);
        lbDisplay.SetCurrent(kept ? remembered : 0);
        ui_.ListSelectionChanged();
    }
}

void ArchiveEditor::BuildRowsInNameOrder()
{
    if (!collator_)
        collator_ = std::make_unique<NameCollator>();
    std::string arena;
    arena.reserve(static_cast<std::size_t>(Archive.Count) * 40);
    std::vector<SortItem> items(static_cast<std::size_t>(Archive.Count));
    bool rankKeys = std::all_of(Archive.Entries.begin(), Archive.Entries.end(),
                                [this](const TDirEntry& entry) { return collator_->HasRankKey(EntryName(entry)); });
    std::string key;
    for (std::int32_t index = 0; index < Archive.Count; ++index) {
        key.assign(EntryName(Archive.Entries[static_cast<std::size_t>(index)]));
        key += '%';
        AppendNumber(key, index);
        auto begin = static_cast<std::uint32_t>(arena.size());
        if (rankKeys)
            collator_->AppendRankKey(key, arena);
        else
            collator_->AppendSortKey(key, arena);
        SortItem& item = items[static_cast<std::size_t>(index)];
        item.begin = begin;
        item.length = static_cast<std::uint32_t>(arena.size()) - begin;
        item.index = index;
        unsigned char head[16] = {};
        std::memcpy(head, arena.data() + begin, std::min<std::size_t>(16, item.length));
        item.prefix[0] = item.prefix[1] = 0;
        for (std::size_t i = 0; i < 16; ++i)
            item.prefix[i / 8] = (item.prefix[i / 8] << 8) | head[i];
    }
    // Keys differ by their index digits, so no two are equal and the order needs no stability.
    const char* keys = arena.data();
    std::sort(items.begin(), items.end(), [keys](const SortItem& a, const SortItem& b) {
        if (a.prefix[0] != b.prefix[0])
            return a.prefix[0] < b.prefix[0];
        if (a.prefix[1] != b.prefix[1])
            return a.prefix[1] < b.prefix[1];
        std::string_view left(keys + a.begin, a.length), right(keys + b.begin, b.length);
        return left < right;
    });
    for (const SortItem& item : items)
        AppendRow(item.index);
}

std::int32_t ArchiveEditor::GetFileIndex(int row) const
{
    std::string_view text = lbDisplay.Row(row);
    std::int32_t index = 0;
    std::from_chars(text.data(), text.data() + text.find('%'), index);
    return index;
}

void ArchiveEditor::ShowSelectionCount()
{
    ui_.SetCountPanel(std::to_string(Archive.Count) + " fichiers (" + std::to_string(lbDisplay.SelectedCount()) + ")");
}

void ArchiveEditor::miSelectAllClick()
{
    lbDisplay.SelectAll();
    ui_.ListSelectionChanged();
    ShowSelectionCount();
}

void ArchiveEditor::lbDisplayClick() { ShowSelectionCount(); }

void ArchiveEditor::SortClick(int tag)
{
    if (tag == 1)
        Options.SortType = 0;
    else if (tag == 2)
        Options.SortType = 1;
    UpdateDisplay();
    ui_.Status("Liste sortie.");
}

void ArchiveEditor::DoFind(bool findNext, const std::string& text)
{
    BusyState busy(ui_);
    ui_.Status("Recherche...");
    int start = 0;
    if (findNext && lbDisplay.Current() + 1 < lbDisplay.Count())
        start = lbDisplay.Current() + 1;
    lbDisplay.DeselectAll();

    NameSearch search(text);
    int found = -1;
    for (int row = start; row < lbDisplay.Count() && found < 0; ++row)
        if (search.Matches(EntryName(Archive.Entries[static_cast<std::size_t>(GetFileIndex(row))])))
            found = row;
    if (found >= 0) {
        lbDisplay.Select(found);
        lbDisplay.SetCurrent(found);
        ui_.ListSelectionChanged();
        ui_.Status("Recherche trouvée.");
    } else {
        ui_.ListSelectionChanged();
        ui_.Status("Recherche non trouvée.");
    }
}

}  // namespace dunvik
