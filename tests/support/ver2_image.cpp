#include "ver2_image.h"

#include <stdexcept>

namespace dunvik::test {
namespace {

constexpr std::size_t Sector = 2048;

std::uint32_t Little(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void PutLittle(std::string& bytes, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::uint32_t Ver2Image::FirstDataSector() const
{
    return static_cast<std::uint32_t>((8 + 32 * records.size() + Sector - 1) / Sector);
}

std::string Ver2Image::EntryBytes(const Ver2Record& record) const
{
    std::size_t start = std::size_t{record.offset} * Sector;
    std::uint16_t size = record.streamingSize != 0 ? record.streamingSize : record.archiveSize;
    return start < bytes.size() ? bytes.substr(start, std::size_t{size} * Sector) : "";
}

Ver2Image ReadVer2(const std::string& bytes)
{
    if (bytes.size() < 8 || bytes.compare(0, 4, "VER2") != 0)
        throw std::runtime_error("no VER2 header");
    std::uint32_t count = Little(bytes, 4, 4);
    if (8 + 32 * std::uint64_t{count} > bytes.size())
        throw std::runtime_error("the directory of " + std::to_string(count) + " records runs past the file");
    Ver2Image image;
    image.bytes = bytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = 8 + 32 * std::size_t{i};
        Ver2Record record;
        record.offset = Little(bytes, at, 4);
        record.streamingSize = static_cast<std::uint16_t>(Little(bytes, at + 4, 2));
        record.archiveSize = static_cast<std::uint16_t>(Little(bytes, at + 6, 2));
        std::string name = bytes.substr(at + 8, 24);
        record.name = name.substr(0, name.find('\0'));
        image.records.push_back(record);
    }
    return image;
}

std::string Ver2Bytes(const std::vector<Ver2Record>& records, std::uint32_t sectors)
{
    std::string bytes = "VER2";
    PutLittle(bytes, static_cast<std::uint32_t>(records.size()), 4);
    for (const Ver2Record& record : records) {
        PutLittle(bytes, record.offset, 4);
        PutLittle(bytes, record.streamingSize, 2);
        PutLittle(bytes, record.archiveSize, 2);
        std::string name = record.name.substr(0, 24);
        bytes += name + std::string(24 - name.size(), '\0');
    }
    if (bytes.size() < std::size_t{sectors} * Sector)
        bytes.resize(std::size_t{sectors} * Sector, '\0');
    return bytes;
}

void PutSectors(std::string& image, std::uint32_t sector, const std::string& bytes)
{
    std::size_t start = std::size_t{sector} * Sector;
    if (image.size() < start + bytes.size())
        image.resize(start + bytes.size(), '\0');
    image.replace(start, bytes.size(), bytes);
}

}  // namespace dunvik::test
