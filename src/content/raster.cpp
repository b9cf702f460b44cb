#include "raster.h"

#include "platform/ascii.h"

namespace dunvik {
namespace {

struct FormatRow {
    TextureFormat format;
    const char* word;  // on the command line
    const char* name;  // as shown
    std::uint32_t pixelBits;
    int depth;
};

// Per the texture native's page: DXT1 carries 565 (1555 with alpha), DXT3 and DXT5 4444.
constexpr FormatRow Formats[] = {
    {TextureFormat::Dxt1, "dxt1", "DXT1", raster::Format565, 16},
    {TextureFormat::Dxt3, "dxt3", "DXT3", raster::Format4444, 16},
    {TextureFormat::Dxt5, "dxt5", "DXT5", raster::Format4444, 16},
    {TextureFormat::C8888, "8888", "8888", raster::Format8888, 32},
    {TextureFormat::C888, "888", "888", raster::Format888, 32},
    {TextureFormat::C565, "565", "565", raster::Format565, 16},
    {TextureFormat::C1555, "1555", "1555", raster::Format1555, 16},
    {TextureFormat::C4444, "4444", "4444", raster::Format4444, 16},
    {TextureFormat::Pal8, "pal8", "PAL8", raster::Format8888 | raster::Pal8, 8},
    {TextureFormat::Pal4, "pal4", "PAL4", raster::Format8888 | raster::Pal4, 4},
};

const FormatRow& RowOf(TextureFormat format)
{
    for (const FormatRow& row : Formats)
        if (row.format == format)
            return row;
    return Formats[0];
}

}  // namespace

std::optional<TextureFormat> ParseTextureFormat(std::string_view text)
{
    for (const FormatRow& row : Formats)
        if (AsciiUpperText(text) == AsciiUpperText(row.word))
            return row.format;
    return std::nullopt;
}

std::string TextureFormatName(TextureFormat format) { return RowOf(format).name; }

bool IsDxt(TextureFormat format)
{
    return format == TextureFormat::Dxt1 || format == TextureFormat::Dxt3 || format == TextureFormat::Dxt5;
}

bool IsPalette(TextureFormat format) { return format == TextureFormat::Pal8 || format == TextureFormat::Pal4; }

std::optional<TextureFormat> WritableFormat(const TextureInfo& texture)
{
    if (!texture.problem.empty())
        return std::nullopt;
    switch (texture.dxt) {
    case 0: break;
    case 1: return TextureFormat::Dxt1;
    case 3: return TextureFormat::Dxt3;
    case 5: return TextureFormat::Dxt5;
    default: return std::nullopt;
    }
    if (texture.rasterFormat & raster::Pal8)
        return TextureFormat::Pal8;
    if (texture.rasterFormat & raster::Pal4)
        return TextureFormat::Pal4;
    for (const FormatRow& row : Formats)
        if (!IsDxt(row.format) && !IsPalette(row.format) && row.pixelBits == (texture.rasterFormat & raster::PixelBits))
            return row.format;
    return std::nullopt;
}

std::uint32_t Raster::RasterFormat() const
{
    std::uint32_t bits = RowOf(format).pixelBits;
    if (format == TextureFormat::Dxt1 && hasAlpha)
        bits = raster::Format1555;
    return bits | (levels.size() > 1 ? raster::Mipmaps : 0);
}

int Raster::Depth() const { return RowOf(format).depth; }

}  // namespace dunvik
