/*
 * Splits a game data file into lines, finds the archive paths in them, and builds edited copies of
 * the file. Both editing functions take their positions from DataFileLines, so line numbers mean
 * the same when reading and when removing. The returned views point into the caller's bytes, which
 * must outlive them.
 */
#include "data_file_text.h"

#include <algorithm>

namespace dunvik {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The first line break decides for the whole file, and a file without one gets "\r\n". The test
// for position 0 comes first because there is no byte before it to look at.
std::string_view LineBreakOf(std::string_view bytes)
{
    std::size_t newline = bytes.find('\n');
    return newline != std::string_view::npos && (newline == 0 || bytes[newline - 1] != '\r') ? "\n" : "\r\n";
}

}  // namespace

// "A\r\nB" gives two lines, with start, end and next of 0, 1, 3 and 3, 4, 4. A final line break
// does not start another line, and an empty file has none.
std::vector<DataFileLine> DataFileLines(std::string_view bytes)
{
    std::vector<DataFileLine> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t newline = bytes.find('\n', start);
        DataFileLine line;
        line.start = start;
        line.next = newline == std::string_view::npos ? bytes.size() : newline + 1;
        line.end = newline == std::string_view::npos ? bytes.size() : newline;
        if (line.end > start && bytes[line.end - 1] == '\r')
            --line.end;
        lines.push_back(line);
        start = line.next;
    }
    return lines;
}

std::optional<std::string_view> ArchivePathOfLine(std::string_view line, std::string_view keyword)
{
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    line.remove_prefix(at);
    // A blank must follow the keyword, so "IMGX A.IMG" does not count as an "IMG" line; the size
    // is tested first so that the index stays inside the line.
    if (!line.starts_with(keyword) || line.size() == keyword.size() || !IsBlank(line[keyword.size()]))
        return std::nullopt;
    line.remove_prefix(keyword.size());
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    return line;
}

std::string WithArchiveLineAdded(std::string_view bytes, const std::string& line, std::string_view keyword)
{
    std::string_view lineBreak = LineBreakOf(bytes);
    std::vector<DataFileLine> lines = DataFileLines(bytes);
    // Searched from the end, so the new line follows the last line that names an archive.
    auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const DataFileLine& candidate) {
        return ArchivePathOfLine(candidate.Text(bytes), keyword).has_value();
    });
    std::size_t at = last == lines.rend() ? bytes.size() : last->next;
    std::string result(bytes.substr(0, at));
    // Only an unfinished last line needs the break in front: "A" becomes "A\r\n" plus the new
    // line.
    if (at == bytes.size() && !bytes.empty() && bytes.back() != '\n')
        result.append(lineBreak).append(line);
    else
        result.append(line).append(lineBreak);
    return result.append(bytes.substr(at));
}

std::string WithLinesRemoved(std::string_view bytes, const std::vector<int>& numbers)
{
    std::vector<DataFileLine> lines = DataFileLines(bytes);
    std::string result(bytes);
    // Goes from the last line to the first, so that erasing one does not move the positions of
    // those still to come.
    for (auto number = lines.size(); number >= 1; --number) {
        if (std::find(numbers.begin(), numbers.end(), static_cast<int>(number)) == numbers.end())
            continue;
        const DataFileLine& line = lines[number - 1];
        std::size_t from = line.start;
        if (line.next == line.end && number > 1)  // no line break of its own: the one before goes
            from = lines[number - 2].end;
        result.erase(from, line.next - from);
    }
    return result;
}

}  // namespace dunvik
