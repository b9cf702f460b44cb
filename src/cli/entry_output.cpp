#include "entry_output.h"

#include "archive/archive.h"
#include "archive/entry_data.h"
#include "archive/text.h"
#include "content/entry_content.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace dunvik {
namespace {

std::size_t DisplayWidth(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What the output is given at a time: rows are written as they are made, none kept.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

// Each entry's list row, exact bytes into a pipe or file; a terminal is not handed raw control bytes.
void PrintRaw(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices)
{
    std::string text;
    std::string row;
    for (std::int32_t index : indices) {
        row.clear();
        AppendRowText(row, index, archive.Entry(index));
        if (context.outIsTerminal)
            text += DisplayName(row);
        else
            AppendCp1252AsUtf8(text, row);
        text += '\n';
        if (text.size() >= OutputBuffer) {
            context.out << text;
            text.clear();
        }
    }
    context.out << text;
}

// `types`: each entry's type, or none.
void PrintJson(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices,
               const std::vector<std::string>& types)
{
    std::ostream& out = context.out;
    const FormatRow& form = archive.Form();
    out << '[';
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const ArchiveEntry& entry = archive.Entry(indices[i]);
        out << (i == 0 ? "\n" : ",\n") << "{\"index\":" << indices[i]
            << ",\"name\":" << JsonString(Cp1252ToUtf8(entry.Name())) << ",\"offset\":" << StoredOffset(entry, form)
            << ",\"size\":" << StoredSize(entry, form);
        if (!types.empty())
            out << ",\"type\":" << JsonString(types[i]);
        out << '}';
    }
    out << "\n]\n";
}

// An aligned table whose columns are as wide as their widest cell: the widths are measured first,
// then the rows are made and written a buffer at a time, so that no row is kept.
void PrintTable(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices,
                const std::vector<std::string>& types)
{
    std::size_t indexWidth = 5, nameWidth = 3, offsetWidth = 8, sizeWidth = 6;
    for (std::int32_t index : indices) {
        const ArchiveEntry& entry = archive.Entry(index);
        indexWidth = std::max(indexWidth, std::to_string(index).size());
        nameWidth = std::max(nameWidth, DisplayWidth(DisplayName(entry.Name())));
        offsetWidth = std::max(offsetWidth, OffsetColumn(entry).size());
        if (!types.empty())
            sizeWidth = std::max(sizeWidth, SizeColumn(entry).size());
    }
    std::string text;
    auto cell = [&](std::string_view value, std::size_t width) {
        text += value;
        std::size_t shown = DisplayWidth(value);
        text.append(width > shown ? width - shown : 0, ' ');
        text += "  ";
    };
    cell("Index", indexWidth);
    cell("Nom", nameWidth);
    cell("Offset", offsetWidth);
    text += types.empty() ? "Taille\n" : "";
    if (!types.empty()) {
        cell("Taille", sizeWidth);
        text += "Type\n";
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const ArchiveEntry& entry = archive.Entry(indices[i]);
        cell(std::to_string(indices[i]), indexWidth);
        cell(DisplayName(entry.Name()), nameWidth);
        cell(OffsetColumn(entry), offsetWidth);
        if (types.empty()) {
            text += SizeColumn(entry);
        } else {
            cell(SizeColumn(entry), sizeWidth);
            text += types[i];
        }
        text += '\n';
        if (text.size() >= OutputBuffer) {
            context.out << text;
            text.clear();
        }
    }
    context.out << text;
}

// The type of each entry ("txd", "dff", …), read from its first sector.
std::vector<std::string> EntryTypes(const Archive& archive, const std::vector<std::int32_t>& indices)
{
    EntryDataReader reader(archive);
    std::vector<std::string> types;
    types.reserve(indices.size());
    for (std::int32_t index : indices)
        types.push_back(TypeName(TypeOf(reader.Read(index, SectorSize))));
    return types;
}

}  // namespace

std::string JsonString(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // A C1 control, which some terminals obey: escaped like the others.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void PrintEntries(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices)
{
    std::vector<std::string> types =
        context.call.Has(Option::Types) ? EntryTypes(archive, indices) : std::vector<std::string>();
    switch (context.call.format) {
    case Format::Raw: PrintRaw(context, archive, indices); break;
    case Format::Json: PrintJson(context, archive, indices, types); break;
    case Format::Table: PrintTable(context, archive, indices, types); break;
    }
}

}  // namespace dunvik
