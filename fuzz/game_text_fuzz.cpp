// Feeds arbitrary bytes to the readers of the game's text and binary files: the line reader, the item
// definitions, the text placements of each game, and a binary placement. None may read past its
// bytes, and every table of records a binary placement gives must lie within them.
#include "game/game_text.h"
#include "game/loaded_game.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    dunvik::GameLineReader reader(text);
    dunvik::GameLine line;
    while (reader.Next(line)) {
        if (line.text.size() > dunvik::GameLineLength)
            std::abort();
        for (std::string_view field : line.fields) {
            std::int64_t value = 0;
            dunvik::ParseGameInteger(field, value);
        }
    }
    for (dunvik::Game game : {dunvik::Game::III, dunvik::Game::VC, dunvik::Game::SA}) {
        std::vector<dunvik::ItemDefinition> definitions;
        std::vector<dunvik::DictionaryParent> parents;
        std::vector<dunvik::Placement> placements;
        std::vector<dunvik::LoadNote> notes;
        dunvik::ReadItemDefinitions(game, text, 0, definitions, parents, notes);
        dunvik::ReadTextPlacements(game, text, 0, placements, notes);
    }
    std::vector<dunvik::Placement> placements;
    std::string problem;
    bool read = dunvik::ReadBinaryPlacement(std::span<const std::uint8_t>(data, size), {0, 0}, placements, problem);
    // Each table of records lies within the bytes (the two may overlap each other and the header).
    if (read == !problem.empty() || placements.size() > size / 40 + size / 48)
        std::abort();
    return 0;
}
