#pragma once
// The XXH3 hash of Debian's libxxhash, fed in pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dunvik {

class Xxh3 {
public:
    Xxh3();
    ~Xxh3();
    Xxh3(const Xxh3&) = delete;
    Xxh3& operator=(const Xxh3&) = delete;
    void Add(const void* data, std::size_t size);
    std::uint64_t Value() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The hash as 16 lowercase hexadecimal digits.
std::string HexOf(std::uint64_t value);

}  // namespace dunvik
