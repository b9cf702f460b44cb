#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dunvik {

// The checksum that work files carried before they were summed by XXH3: kept only to judge the
// manifests and undo records an earlier version of the program left beside an archive (updated
// while a command was interrupted), so that they are still finished or undone rather than refused
// as unusable. Nothing new is summed by it. Each 128-byte block feeds eight lanes of 16 bytes, each
// lane mixing its state with its bytes by one 64-by-64-bit multiplication.
class FormerChecksum {
public:
    void Add(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        length_ += count;
        if (pending_ > 0) {
            std::size_t taken = count < Block - pending_ ? count : Block - pending_;
            std::memcpy(buffer_.data() + pending_, bytes, taken);
            pending_ += taken;
            bytes += taken;
            count -= taken;
            if (pending_ < Block)
                return;
            MixBlocks(lanes_, buffer_.data(), 1);
            pending_ = 0;
        }
        MixBlocks(lanes_, bytes, count / Block);
        pending_ = count % Block;
        std::memcpy(buffer_.data(), bytes + count - pending_, pending_);
    }

    std::uint64_t Value() const
    {
        std::array<std::uint64_t, Lanes> lanes = lanes_;
        if (pending_ > 0) {
            std::array<unsigned char, Block> last{};
            std::memcpy(last.data(), buffer_.data(), pending_);
            MixBlocks(lanes, last.data(), 1);
        }
        std::uint64_t value = length_ ^ 0xC2B2AE3D27D4EB4FULL;
        for (std::uint64_t lane : lanes)
            value = Multiply(value ^ lane, 0x9E3779B97F4A7C15ULL);
        return value;
    }

private:
    static constexpr std::size_t Lanes = 8;
    static constexpr std::size_t Block = 16 * Lanes;

    __extension__ typedef unsigned __int128 Wide;

    // The 128-bit product, folded to 64 bits.
    static std::uint64_t Multiply(std::uint64_t a, std::uint64_t b)
    {
        Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }

    static std::uint64_t Rotated(std::uint64_t value) { return value << 32 | value >> 32; }

    static std::uint64_t Word(const unsigned char* bytes)
    {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    // The lanes are held in locals, which the bytes read cannot alias.
    static void MixBlocks(std::array<std::uint64_t, Lanes>& state, const unsigned char* bytes, std::size_t blocks)
    {
        std::array<std::uint64_t, Lanes> lanes = state;
        for (std::size_t block = 0; block < blocks; ++block, bytes += Block)
            for (std::size_t lane = 0; lane < Lanes; ++lane) {
                // The lane's state enters both factors and is added back: no fixed bytes make a factor
                // zero, and a zero product loses only its block, never what came before.
                std::uint64_t value = lanes[lane];
                lanes[lane] = value + Multiply(value ^ Word(bytes + 16 * lane),
                                               Rotated(value) ^ Word(bytes + 16 * lane + 8) ^ Keys[lane]);
            }
        state = lanes;
    }

    static constexpr std::array<std::uint64_t, Lanes> Keys = {
        0xA0761D6478BD642FULL, 0xE7037ED1A0B428DBULL, 0x8EBC6AF09C88C6E3ULL, 0x589965CC75374CC3ULL,
        0x1D8E4E27C47D124FULL, 0xEB44ACCAB455D165ULL, 0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL};

    std::array<std::uint64_t, Lanes> lanes_ = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                                               0x082EFA98EC4E6C89ULL, 0x452821E638D01377ULL, 0xBE5466CF34E90C6CULL,
                                               0xC0AC29B7C97C50DDULL, 0x3F84D5B5B5470917ULL};
    std::array<unsigned char, Block> buffer_{};
    std::size_t pending_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace dunvik
