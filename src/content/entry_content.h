#pragma once
#include "content_error.h"
#include "renderware.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dunvik {

// What an entry is, read from its bytes whatever its name says.
enum class ContentType {
    Empty,
    TextureDictionary,
    Model,
    RenderWare,  // another RenderWare stream
    Collision,
    Animation,
    BinaryPlacement,
    Text,
    Unknown
};

// The short name of a type, as `list --types` shows it: "txd", "dff", "rw", "col", "ifp",
// "ipl-bin", "texte", "vide", "inconnu".
std::string TypeName(ContentType type);
// "dictionnaire de textures", … for the summaries.
std::string TypeDescription(ContentType type);

// The type that an entry's first bytes show (the first sector is enough); nothing more is checked.
ContentType TypeOf(std::span<const std::uint8_t> firstBytes);

struct CollisionModel {
    int version = 0;  // 1 for "COLL", 2 to 4 for "COL2" to "COL4"
    std::string name;
};

struct AnimationPackage {
    int version = 0;  // 1 for "ANPK" (GTA III, Vice City), 3 for "ANP3" (San Andreas)
    std::string name;
    std::vector<std::string> animations;
};

struct BinaryPlacement {
    std::uint32_t instances = 0;
    std::uint32_t carGenerators = 0;
};

// Everything the readers took from one entry. Names are Windows-1252 bytes, as in the archive.
struct EntryContent {
    ContentType type = ContentType::Unknown;
    RwStamp stamp;                  // RenderWare types
    std::uint32_t sectionType = 0;  // RenderWare: the top section
    TextureDictionary dictionary;
    Model model;
    std::vector<CollisionModel> collisions;
    AnimationPackage animations;
    BinaryPlacement placement;
    std::vector<std::string> lines;  // text: the first lines
};

// Reads an entry's bytes (its whole data, padding included); a damaged entry is refused with a
// ContentError that says what is wrong.
EntryContent ReadContent(std::span<const std::uint8_t> bytes);

// What a line of a summary tells, so that a front end picks lines by what they say, not by their text.
enum class SummaryPart {
    Type,
    Game,
    Textures,  // a dictionary's count, then a line per texture
    Platform,  // a dictionary's platform
    Frames,
    Geometries,
    Atomics,
    ModelTextures,  // the textures a model's materials name
    TopSection,
    Collisions,  // the count, then a line per model
    AnimationPackage,
    Animations,
    Instances,
    CarGenerators,
    FirstLines,  // a heading, then a text's first lines
};

struct SummaryLine {
    SummaryPart part;
    std::string text;  // French, names shown as UTF-8
};

// The content in French lines: the type, the game and the summary.
std::vector<SummaryLine> SummaryLines(const EntryContent& content);
// The texts of those lines, as the companion prints them.
std::vector<std::string> Summary(const EntryContent& content);

// How many lines of a text entry are kept.
constexpr std::size_t TextLinesShown = 20;

}  // namespace dunvik
