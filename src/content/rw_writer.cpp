#include "rw_writer.h"

#include "content_error.h"
#include "renderware.h"

#include <cstdint>

namespace dunvik {

RwSectionWriter& RwSectionWriter::U8(std::uint8_t value)
{
    data_.push_back(value);
    return *this;
}

RwSectionWriter& RwSectionWriter::U16(std::uint16_t value)
{
    return U8(static_cast<std::uint8_t>(value & 0xFF)).U8(static_cast<std::uint8_t>(value >> 8));
}

RwSectionWriter& RwSectionWriter::U32(std::uint32_t value)
{
    return U16(static_cast<std::uint16_t>(value & 0xFFFF)).U16(static_cast<std::uint16_t>(value >> 16));
}

RwSectionWriter& RwSectionWriter::Data(std::span<const std::uint8_t> bytes)
{
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

RwSectionWriter& RwSectionWriter::Name(std::string_view name, std::size_t size)
{
    if (name.size() >= size)
        throw ContentError("Le nom '" + std::string(name) + "' est trop long pour son champ de " +
                           std::to_string(size) + " octets.");
    data_.insert(data_.end(), name.begin(), name.end());
    data_.insert(data_.end(), size - name.size(), 0);
    return *this;
}

RwSectionWriter& RwSectionWriter::Child(RwSectionWriter child)
{
    Placed placed{data_.size(), {}, {}};
    placed.section.push_back(std::move(child));
    children_.push_back(std::move(placed));
    return *this;
}

RwSectionWriter& RwSectionWriter::WrittenChild(std::span<const std::uint8_t> section)
{
    children_.push_back({data_.size(), {}, {section.begin(), section.end()}});
    return *this;
}

std::size_t RwSectionWriter::Size() const
{
    std::size_t size = data_.size();
    for (const Placed& child : children_)
        size += child.section.empty() ? child.written.size() : rw::HeaderSize + child.section[0].Size();
    return size;
}

void RwSectionWriter::AppendTo(std::vector<std::uint8_t>& out) const
{
    std::size_t size = Size();
    if (size > UINT32_MAX)
        throw ContentError("Section RenderWare de plus de 4 Gio.");
    for (std::uint32_t value : {type_, static_cast<std::uint32_t>(size), stamp_})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    std::size_t written = 0;
    for (const Placed& child : children_) {
        out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(written),
                   data_.begin() + static_cast<std::ptrdiff_t>(child.at));
        written = child.at;
        if (child.section.empty())
            out.insert(out.end(), child.written.begin(), child.written.end());
        else
            child.section[0].AppendTo(out);
    }
    out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(written), data_.end());
}

std::vector<std::uint8_t> RwSectionWriter::Bytes() const
{
    std::vector<std::uint8_t> out;
    out.reserve(rw::HeaderSize + Size());
    AppendTo(out);
    return out;
}

}  // namespace dunvik
