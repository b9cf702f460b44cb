#include "xxh3.h"

#include <new>
#include <xxhash.h>

namespace dunvik {

Xxh3::Xxh3() : state_(XXH3_createState())
{
    if (!state_)
        throw std::bad_alloc();
    XXH3_64bits_reset(state_.get());
}

Xxh3::~Xxh3() = default;
Xxh3::Xxh3(Xxh3&&) noexcept = default;
Xxh3& Xxh3::operator=(Xxh3&&) noexcept = default;

void Xxh3::Free::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

void Xxh3::Add(const void* data, std::size_t count)
{
    if (count > 0)
        XXH3_64bits_update(state_.get(), data, count);
}

std::uint64_t Xxh3::Value() const { return XXH3_64bits_digest(state_.get()); }

std::uint64_t Xxh3::Of(const void* data, std::size_t count) { return XXH3_64bits(data, count); }

}  // namespace dunvik
