#pragma once
#include "content_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace dunvik {

// Little-endian values read from a span of bytes: every read is checked against the span's end
// first, so that no size or count taken from a file can lead a reader past its data.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
        : bytes_(bytes), position_(position)
    {
    }

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return position_ <= bytes_.size() ? bytes_.size() - position_ : 0; }

    // The next `count` bytes exist; `what` names them in the refusal, its verb agreeing in number
    // with a plural ("les ...").
    void Need(std::uint64_t count, const char* what) const
    {
        if (count > Remaining())
            throw ContentError(std::string("Données coupées : ") + what +
                               (std::string_view(what).starts_with("les ") ? " dépassent" : " dépasse") + " la fin (" +
                               std::to_string(count) + " octets demandés, " + std::to_string(Remaining()) +
                               " restants).");
    }
    std::uint8_t U8(const char* what)
    {
        Need(1, what);
        return bytes_[position_++];
    }
    std::uint16_t U16(const char* what)
    {
        Need(2, what);
        std::uint16_t value = static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
        position_ += 2;
        return value;
    }
    std::uint32_t U32(const char* what)
    {
        Need(4, what);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | bytes_[position_ + static_cast<std::size_t>(i)];
        position_ += 4;
        return value;
    }
    // A fixed field of `size` bytes holding a name: the bytes up to its first NUL.
    std::string Name(std::size_t size, const char* what)
    {
        std::span<const std::uint8_t> field = Bytes(size, what);
        const void* nul = std::memchr(field.data(), 0, field.size());
        std::size_t length =
            nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field.data()) : size;
        return {reinterpret_cast<const char*>(field.data()), length};
    }
    std::span<const std::uint8_t> Bytes(std::uint64_t count, const char* what)
    {
        Need(count, what);
        std::span<const std::uint8_t> field = bytes_.subspan(position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return field;
    }
    void Skip(std::uint64_t count, const char* what) { Bytes(count, what); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_;
};

}  // namespace dunvik
