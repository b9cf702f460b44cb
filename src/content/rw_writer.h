#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dunvik {

// A RenderWare section being written: its type and library stamp, then its parts in order (data
// and child sections). The sizes in the headers are computed from the inside out when the bytes
// are asked for, so that no caller counts them.
class RwSectionWriter {
public:
    RwSectionWriter(std::uint32_t type, std::uint32_t stamp) : type_(type), stamp_(stamp) {}

    RwSectionWriter& U8(std::uint8_t value);
    RwSectionWriter& U16(std::uint16_t value);
    RwSectionWriter& U32(std::uint32_t value);
    RwSectionWriter& Data(std::span<const std::uint8_t> bytes);
    // A fixed field of `size` bytes: the name, NULs after it (the name must leave room for one).
    RwSectionWriter& Name(std::string_view name, std::size_t size);
    RwSectionWriter& Child(RwSectionWriter child);
    // A child section already written whole (header included), kept as it is.
    RwSectionWriter& WrittenChild(std::span<const std::uint8_t> section);

    std::uint32_t Stamp() const { return stamp_; }
    // The section's header and everything inside it.
    std::vector<std::uint8_t> Bytes() const;

private:
    std::size_t Size() const;
    void AppendTo(std::vector<std::uint8_t>& out) const;

    std::uint32_t type_;
    std::uint32_t stamp_;
    // Data written directly into this section, and the children with the place where each goes.
    std::vector<std::uint8_t> data_;
    struct Placed {
        std::size_t at;                        // bytes of data_ before it
        std::vector<RwSectionWriter> section;  // one, or none for a written child
        std::vector<std::uint8_t> written;
    };
    std::vector<Placed> children_;
};

}  // namespace dunvik
