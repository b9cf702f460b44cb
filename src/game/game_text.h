#pragma once
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// The text files of a game (data files, item definitions, placements) are outside bytes: they are
// read up to this size, which no such file of the games comes near, so that a huge or sparse file
// costs no more than this.
constexpr std::int64_t MaxGameTextBytes = std::int64_t{32} << 20;

// One text file of the game, as far as it could be read.
struct GameTextFile {
    std::string path;   // on disk
    std::string shown;  // as texts name it: relative to the game folder, "/" between parts, UTF-8
    std::string bytes;  // Windows-1252 text, at most MaxGameTextBytes
    FileIdentity identity;
    std::string
        problem;  // why it was not read whole, a French sentence ("Accès au fichier refusé."); empty when it was
    bool opened = false;  // some of it could be read (`bytes` holds its start when `problem` is set)
};

// Reads the file, never more than MaxGameTextBytes: a file that cannot be opened or read, or a
// larger one, is told in `problem`, never thrown.
GameTextFile ReadGameTextFile(const std::string& path, std::string shown);

// The game's line reader keeps this many characters of a line and drops the rest.
constexpr std::size_t GameLineLength = 256;

// One line as the games read data files, item definitions and placements.
struct GameLine {
    int number = 0;                        // 1-based
    std::string_view text;                 // the line without its break, cut at GameLineLength
    std::vector<std::string_view> fields;  // split by commas and blanks, what follows a "#" dropped
    bool cut = false;                      // longer than GameLineLength
};

// Reads the lines of a text one by one, as the game does: a line ends at "\n" (a "\r" before it is
// dropped), is cut at GameLineLength characters, and its fields are what lies between commas,
// blanks and control characters, up to a "#", which starts a comment. A line without fields is
// given too (it has none).
class GameLineReader {
public:
    explicit GameLineReader(std::string_view bytes) : bytes_(bytes) {}
    // The reader keeps a view of the bytes: they must outlive it.
    explicit GameLineReader(std::string&&) = delete;
    // Fills `line` with the next line; false after the last one.
    bool Next(GameLine& line);

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    int number_ = 0;
};

// The field as a whole decimal number (an optional sign, then digits), else nothing.
bool ParseGameInteger(std::string_view field, std::int64_t& value);

}  // namespace dunvik
