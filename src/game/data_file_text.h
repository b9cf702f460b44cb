#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// One line of a data file: its text from `start` to `end` (without "\r\n" or "\n"), and where the
// next line starts (the file's length after a last line that has no line break).
struct DataFileLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    std::string_view Text(std::string_view bytes) const { return bytes.substr(start, end - start); }
};

// The lines of a data file, as the game reads them.
std::vector<DataFileLine> DataFileLines(std::string_view bytes);

// The path of the archive a line names with `keyword` ("IMG MODELS\X.IMG"), or nothing: the
// keyword in capitals after optional blanks, then blanks, then the path up to the trailing blanks.
// A line starting with "#" is a comment.
std::optional<std::string_view> ArchivePathOfLine(std::string_view line, std::string_view keyword);

// The file with `line` added after its last line of `keyword`, or at its end when it has none. The
// new line ends as the file's lines do ("\r\n" unless they end with "\n" alone); added after a last
// line without a line break, it has none either.
std::string WithArchiveLineAdded(std::string_view bytes, const std::string& line, std::string_view keyword);

// The file without the lines numbered `lines` (1-based), every other byte kept; a last line without
// a line break takes the break before it along.
std::string WithLinesRemoved(std::string_view bytes, const std::vector<int>& lines);

}  // namespace dunvik
