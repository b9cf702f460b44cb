#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dunvik {

// The checksum of the program's own work files: not against someone who forges a file (recovery
// only trusts files of the archive's owner or its own), but so that a file cut short, emptied or
// zeroed by a power cut is never taken for the one a command wrote.
class Checksum {
public:
    // Chunks other than the last must hold a multiple of 8 bytes.
    void Add(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, std::min<std::size_t>(8, count - i));
            value_ = (value_ ^ word) * 0x9E3779B97F4A7C15ULL;
            value_ ^= value_ >> 29;
        }
        length_ += count;
    }
    std::uint64_t Value() const { return value_ ^ (length_ * 0xC2B2AE3D27D4EB4FULL); }

private:
    std::uint64_t value_ = 0x243F6A8885A308D3ULL;
    std::uint64_t length_ = 0;
};

}  // namespace dunvik
