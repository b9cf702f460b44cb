// Writes a San Andreas-sized game folder for the whole-game benchmarks:
//   make_game FOLDER
// Three archives of 16,000 entries in all (9,000 models of 32 KiB, 5,000 dictionaries of 66 KiB
// whose four textures each hold 16 KiB, 2,000 binary placements of 100 instances), 20,000 item
// definitions in 20 IDE files and 200,000 text placements in 20 IPL files; everything checks clean.
#include "archive/dir_entry.h"
#include "archive/text.h"
#include "platform/file.h"
#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dunvik;

struct Entry {
    std::string name;
    std::string bytes;
    std::int32_t sectors;
};

// One two-file archive: the directory, then every entry's sectors in order.
void WriteArchive(const std::string& img, const std::vector<Entry>& entries)
{
    std::vector<TDirEntry> records;
    File data = File::Create(img);
    std::int32_t at = 0;
    for (const Entry& entry : entries) {
        TDirEntry record{at, entry.sectors, {}};
        SetEntryName(record, entry.name);
        records.push_back(record);
        std::string padded = entry.bytes;
        padded.resize(static_cast<std::size_t>(entry.sectors) * SectorSize, '\0');
        data.Write(padded.data(), padded.size());
        at += entry.sectors;
    }
    data.Flush();
    File dir = File::Create(DirPathFor(img));
    dir.Write(records.data(), records.size() * sizeof(TDirEntry));
    dir.Flush();
}

std::string Name(const char* prefix, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, number);
    return text;
}

// "map07": the stem of a text placement file and of its binary ones.
std::string MapName(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "map%02d", number);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_game FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    constexpr int Models = 9000, Dictionaries = 5000, Streams = 2000, Definitions = 20000, Files = 20;
    auto texturesOf = [](int dictionary) {
        return std::vector<std::string>{Name("a", dictionary), Name("b", dictionary), Name("c", dictionary),
                                        Name("d", dictionary)};
    };
    std::vector<Entry> gta3, interior, player;
    for (int m = 0; m < Models; ++m) {
        // Model m uses the textures of dictionary m % Dictionaries, the dictionary its definitions name.
        Entry entry{Name("m", m) + ".dff", test::ModelUsing(texturesOf(m % Dictionaries), test::StampSA), 16};
        (m % 10 == 0 ? interior : m % 10 == 1 ? player : gta3).push_back(std::move(entry));
    }
    for (int d = 0; d < Dictionaries; ++d) {
        std::vector<test::NativeTexture> natives;
        for (const std::string& name : texturesOf(d)) {
            test::NativeTexture texture;
            texture.name = name;
            texture.width = texture.height = 64;
            texture.levels = {std::string(64 * 64 * 4, static_cast<char>(d))};
            natives.push_back(texture);
        }
        (d % 10 == 0 ? interior : gta3).push_back({Name("t", d) + ".txd", test::DictionaryBytes(natives), 33});
    }
    // Binary placements of the IPL files: each text file "mapNN.ipl" has 100 streams.
    for (int s = 0; s < Streams; ++s) {
        std::vector<std::int32_t> ids;
        for (int i = 0; i < 100; ++i)
            ids.push_back((s * 100 + i) % Definitions);
        gta3.push_back(
            {MapName(s / 100) + "_stream" + std::to_string(s % 100) + ".ipl", test::BinaryPlacementOf(ids, {}), 2});
    }
    std::filesystem::create_directories(root + "/models");
    WriteArchive(root + "/models/gta3.img", gta3);
    WriteArchive(root + "/models/gta_int.img", interior);
    WriteArchive(root + "/models/player.img", player);

    std::string gtaDat;
    for (int f = 0; f < Files; ++f) {
        std::string ide = "objs\r\n";
        for (int i = f * (Definitions / Files); i < (f + 1) * (Definitions / Files); ++i)
            ide += std::to_string(i) + ", " + Name("m", i % Models) + ", " + Name("t", (i % Models) % Dictionaries) +
                   ", 100, 0\r\n";
        ide += "end\r\n";
        test::WriteGameFile(root, "data/maps/" + MapName(f) + ".ide", ide);
        std::string ipl = "inst\r\n";
        for (int i = 0; i < 10000; ++i) {
            int id = (f * 10000 + i) % Definitions;
            ipl += std::to_string(id) + ", " + Name("m", id % Models) + ", 0, 1.5, 2.5, 3.5, 0, 0, 0, 1, -1\r\n";
        }
        ipl += "end\r\n";
        test::WriteGameFile(root, "data/maps/" + MapName(f) + ".ipl", ipl);
        gtaDat += "IDE DATA\\MAPS\\" + MapName(f) + ".IDE\r\n";
        gtaDat += "IPL DATA\\MAPS\\" + MapName(f) + ".IPL\r\n";
    }
    test::WriteGameFile(root, "data/default.dat", "# default\r\n");
    test::WriteGameFile(root, "data/gta.dat", gtaDat);
    return 0;
}
