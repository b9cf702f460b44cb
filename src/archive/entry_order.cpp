#include "entry_order.h"

#include "platform/collation.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <string>

namespace dunvik {
namespace {

// A name's sort key and where it lies in the key arena; the first 16 bytes are kept big-endian in
// `prefix` so most comparisons end without touching the arena.
struct SortItem {
    std::uint64_t prefix[2];
    std::uint32_t begin;
    std::uint32_t length;
    std::int32_t index;
};

std::vector<std::int32_t> InNameOrder(const std::vector<ArchiveEntry>& entries, NameCollator& collator)
{
    std::string arena;
    arena.reserve(entries.size() * 40);
    std::vector<SortItem> items(entries.size());
    bool rankKeys = std::all_of(entries.begin(), entries.end(),
                                [&](const ArchiveEntry& entry) { return collator.HasRankKey(entry.Name()); });
    std::string key;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        key.assign(entries[index].Name());
        key += '%';
        char digits[16];
        key.append(digits, std::to_chars(std::begin(digits), std::end(digits), index).ptr);
        auto begin = static_cast<std::uint32_t>(arena.size());
        if (rankKeys)
            collator.AppendRankKey(key, arena);
        else
            collator.AppendSortKey(key, arena);
        SortItem& item = items[index];
        item.begin = begin;
        item.length = static_cast<std::uint32_t>(arena.size()) - begin;
        item.index = static_cast<std::int32_t>(index);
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
    std::vector<std::int32_t> order;
    order.reserve(items.size());
    for (const SortItem& item : items)
        order.push_back(item.index);
    return order;
}

}  // namespace

EntrySorter::EntrySorter() = default;
EntrySorter::~EntrySorter() = default;

std::vector<std::int32_t> EntrySorter::Order(const std::vector<ArchiveEntry>& entries, SortOrder order)
{
    if (order == SortOrder::Name && entries.size() >= 2) {
        if (!collator_)
            collator_ = std::make_unique<NameCollator>();
        return InNameOrder(entries, *collator_);
    }
    std::vector<std::int32_t> indices(entries.size());
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

}  // namespace dunvik
