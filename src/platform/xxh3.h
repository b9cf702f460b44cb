#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct XXH3_state_s;

namespace dunvik {

// The 64-bit XXH3 hash of libxxhash, fed in any chunks: the same bytes give the same value however
// they are cut. Fast and studied by others; it tells apart files cut short, zeroed or moved, not
// files forged on purpose.
class Xxh3 {
public:
    Xxh3();
    ~Xxh3();
    Xxh3(Xxh3&&) noexcept;
    Xxh3& operator=(Xxh3&&) noexcept;

    void Add(const void* data, std::size_t count);
    std::uint64_t Value() const;

    // The hash of bytes given at once.
    static std::uint64_t Of(const void* data, std::size_t count);
    static std::uint64_t Of(std::string_view bytes) { return Of(bytes.data(), bytes.size()); }

private:
    struct Free {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> state_;
};

}  // namespace dunvik
