#pragma once
#include "archive_entry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dunvik {

class NameCollator;

enum class SortOrder {
    Directory,  // as the directory lists them
    Name,       // by name in the user's language, case ignored; entries of one name by index as text
};

// Puts entries in order. The name order compares "name%index" keys of the user's collation, so that
// entries of the same name keep a fixed order; the collator is made at its first use and kept.
class EntrySorter {
public:
    EntrySorter();
    ~EntrySorter();
    // The entries' indices in `order`.
    std::vector<std::int32_t> Order(const std::vector<ArchiveEntry>& entries, SortOrder order);

private:
    std::unique_ptr<NameCollator> collator_;
};

}  // namespace dunvik
