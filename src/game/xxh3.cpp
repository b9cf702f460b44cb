#include "xxh3.h"

#include <stdexcept>
#include <xxhash.h>

namespace dunvik {

struct Xxh3::State {
    XXH3_state_t* state;
};

Xxh3::Xxh3() : state_(new State{XXH3_createState()})
{
    if (!state_->state)
        throw std::bad_alloc();
    XXH3_64bits_reset(state_->state);
}

Xxh3::~Xxh3() { XXH3_freeState(state_->state); }

void Xxh3::Add(const void* data, std::size_t size) { XXH3_64bits_update(state_->state, data, size); }

std::uint64_t Xxh3::Value() const { return XXH3_64bits_digest(state_->state); }

std::string HexOf(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

}  // namespace dunvik
