#pragma once
#include "former_checksum.h"
#include "platform/xxh3.h"

#include <cstddef>
#include <cstdint>

namespace dunvik {

// What the sums of a work file are: XXH3 for every file written now; the former checksum only for
// the manifests and undo records an earlier version left, which a work file's mark tells.
enum class ChecksumKind { Xxh3, Former };

// The checksum of the program's own work files: not against someone who forges a file (recovery
// only trusts files of the archive's owner or its own), but so that a file cut short, emptied or
// zeroed by a power cut is never taken for the one a command wrote. It is the same in whatever
// chunks the bytes come.
class Checksum {
public:
    explicit Checksum(ChecksumKind kind = ChecksumKind::Xxh3) : kind_(kind) {}

    void Add(const void* data, std::size_t count)
    {
        if (kind_ == ChecksumKind::Xxh3)
            xxh3_.Add(data, count);
        else
            former_.Add(data, count);
    }

    std::uint64_t Value() const { return kind_ == ChecksumKind::Xxh3 ? xxh3_.Value() : former_.Value(); }

private:
    ChecksumKind kind_;
    Xxh3 xxh3_;
    FormerChecksum former_;
};

}  // namespace dunvik
