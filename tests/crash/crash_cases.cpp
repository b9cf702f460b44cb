#include "crash_cases.h"

#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/ver2_image.h"

#include "content/dictionary_edit.h"
#include "content/texture.h"
#include "content/texture_encoder.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace dunvik::crash {

using test::Pattern;
using test::ReadAll;
using test::TempDir;

// Rounds up: 5000 bytes become three sectors, a whole sector stays as it is, and no bytes stay
// none.
std::string Sectors(std::string bytes)
{
    bytes.resize((bytes.size() + SectorSize - 1) / SectorSize * SectorSize, '\0');
    return bytes;
}

Contents ReadContents(const std::string& folder)
{
    std::string img = ReadAll(folder + "/test.img");
    Contents contents;
    if (!std::filesystem::exists(folder + "/test.dir")) {
        test::Ver2Image image = test::ReadVer2(img);
        for (const test::Ver2Record& record : image.records)
            contents.push_back({record.name, image.EntryBytes(record)});
        return contents;
    }
    for (const TDirEntry& entry : test::ReadDir(folder + "/test.dir")) {
        // Widened before the multiplication, so that a large offset does not overflow 32 bits. A
        // negative one becomes a huge start, past the end of the data, and gives no bytes.
        auto start = static_cast<std::size_t>(std::int64_t{entry.Offset} * SectorSize);
        auto length = static_cast<std::size_t>(std::max(0, entry.Size)) * SectorSize;
        // An entry running past the data file gets what is there, which then fails to compare.
        contents.push_back({std::string(EntryName(entry)), start < img.size() ? img.substr(start, length) : ""});
    }
    return contents;
}

std::size_t NamedDataEnd(const std::string& folder)
{
    std::size_t end = 0;
    if (!std::filesystem::exists(folder + "/test.dir")) {
        test::Ver2Image image = test::ReadVer2(ReadAll(folder + "/test.img"));
        end = std::size_t{image.FirstDataSector()} * SectorSize;
        for (const test::Ver2Record& record : image.records)
            end = std::max(end, std::size_t{record.offset} * SectorSize + image.EntryBytes(record).size());
        return end;
    }
    for (const TDirEntry& entry : test::ReadDir(folder + "/test.dir"))
        if (entry.Size > 0 && entry.Offset >= 0)
            end = std::max(end, static_cast<std::size_t>(entry.Offset + entry.Size) * SectorSize);
    return end;
}

std::string Describe(const Contents& contents)
{
    std::string text;
    for (const Stored& entry : contents)
        text += " " + entry.name + "(" + std::to_string(entry.bytes.size() / SectorSize) + " s, " +
                std::to_string(std::hash<std::string>{}(entry.bytes) % 100000) + ")";
    return "[" + text + " ]";
}

std::string InFolder(std::string text, const std::string& folder)
{
    for (std::size_t at = text.find(folder + "/"); at != std::string::npos; at = text.find(folder + "/"))
        text.erase(at, folder.size() + 1);
    return text;
}

std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

namespace {

// beta.txd's dictionary, the rest of its sector left to its pattern.
std::string BetaDictionary()
{
    test::NativeTexture tex;
    tex.name = "tex";
    tex.width = tex.height = 2;
    tex.levels = {std::string(16, '\x33')};
    return test::DictionaryBytes({tex});
}

RgbaImage Picture(int side)
{
    RgbaImage image{side, side, {}};
    for (int i = 0; i < side * side; ++i)
        image.pixels.insert(image.pixels.end(), {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(i * 7), 255});
    return image;
}

// The dictionary that texture-put makes of beta.txd's with the picture.
std::string PutInto(const RgbaImage& picture)
{
    std::string old = BetaDictionary();
    DictionaryEdit edit = DictionaryEdit::Open(test::Bytes(old));
    edit.Put("tex", picture, {});
    std::vector<std::uint8_t> bytes = edit.Bytes();
    return {bytes.begin(), bytes.end()};
}

}  // namespace

Fixture::Fixture(bool ver2) : ver2(ver2)
{
    img = Pattern(11 * SectorSize + 100, 90);  // the holes keep this pattern
    auto place = [&](const char* name, std::int32_t offset, std::int32_t size, int seed) {
        std::string bytes = Pattern(static_cast<std::size_t>(size) * SectorSize, seed);
        img.replace(static_cast<std::size_t>(offset) * SectorSize, bytes.size(), bytes);
        records.push_back(test::MakeEntry(name, offset, size));
    };
    place("alpha.dff", 6, 2, 1);
    place("beta.txd", 0, 1, 2);
    std::string dictionary = BetaDictionary();
    img.replace(0, dictionary.size(), dictionary);
    place("gamma.col", 3, 3, 3);
    records.push_back(test::MakeEntry("empty.dat", 11, 0));
    place("delta.ifp", 9, 2, 5);
    records.push_back(test::MakeEntry("twin.col", 3, 3));
    for (int i = 0; ver2 && records.size() < 190; ++i)
        records.push_back(test::MakeEntry("pad" + std::to_string(i) + ".dat", 0, 0));
    TempDir scratch;
    Write(scratch.path());
    contents = ReadContents(scratch.path());
}

void Fixture::Write(const std::string& folder) const
{
    if (ver2) {
        test::ArchiveBuilder builder;
        builder.img = img;
        builder.entries = records;
        builder.WriteVer2(folder);
        return;
    }
    test::WriteAll(folder + "/test.img", img);
    test::WriteAll(folder + "/test.dir", test::DirBytes(records));
}

const Fixture& TheFixture(bool ver2)
{
    static const Fixture twoFiles(false), oneFile(true);
    return ver2 ? oneFile : twoFiles;
}

Sources::Sources()
{
    test::WriteAll(first, Pattern(5000, 11));
    test::WriteAll(empty, "");
    test::WriteAll(whole, Pattern(SectorSize, 13));
    std::filesystem::create_directory(folder / "large");
    for (auto [path, side] : {std::pair{smallPicture, 4}, std::pair{largePicture, 32}}) {
        std::vector<std::uint8_t> png = EncodePng(Picture(side));
        test::WriteAll(path, std::string(png.begin(), png.end()));
    }
}

Contents Without(Contents contents, const std::set<std::string>& names)
{
    std::erase_if(contents, [&](const Stored& entry) { return names.count(entry.name) > 0; });
    return contents;
}

Scenario MakeScenario(const std::string& command, const Sources& sources, bool ver2)
{
    const Fixture& fixture = TheFixture(ver2);
    const Contents& old = fixture.contents;
    std::string oldDir = test::DirBytes(fixture.records);
    if (command == "add") {
        Scenario s{{sources.first, sources.empty, sources.whole}, {old}, {}, {}};
        for (const std::string& path : s.args) {
            s.allowed.push_back(s.allowed.back());
            s.allowed.back().push_back({std::filesystem::path(path).filename().string(), Sectors(ReadAll(path))});
        }
        return s;
    }
    if (command == "replace") {
        Contents replaced = old;
        replaced[0].bytes = Sectors(ReadAll(sources.first).substr(0, 3000));
        test::WriteAll(sources.folder / "short.dff", ReadAll(sources.first).substr(0, 3000));
        return {{"alpha.dff", sources.folder / "short.dff"}, {old, replaced}, {oldDir}, {}};
    }
    if (command == "rename") {
        Contents renamed = old;
        renamed[2].name = "GAMMA2.col";
        std::vector<TDirEntry> records = fixture.records;
        SetEntryName(records[2], "GAMMA2.col");
        return {{"gamma.col", "GAMMA2.col"}, {old, renamed}, {oldDir, test::DirBytes(records)}, {}};
    }
    // texture-put on beta.txd (entry 1): a dictionary that fits its sector is written over it in
    // place; a larger one is appended after the data file's end (at sector 12) and the directory
    // names it there.
    if (command == "texture-put") {
        Contents put = old;
        put[1].bytes = Sectors(PutInto(Picture(4)));
        return {{"beta.txd", sources.smallPicture}, {old, put}, {oldDir}, "texture-put"};
    }
    if (command == "texture-put-grow") {
        std::string grown = PutInto(Picture(32));
        Contents put = old;
        put[1].bytes = Sectors(grown);
        std::vector<TDirEntry> records = fixture.records;
        records[1].Offset = 12;
        records[1].Size = static_cast<std::int32_t>(Sectors(grown).size() / SectorSize);
        return {{"beta.txd", sources.largePicture}, {old, put}, {oldDir, test::DirBytes(records)}, "texture-put"};
    }
    // texture-put --new: a new dictionary entry appended, the directory grown to name it (over the
    // first data of a one-file archive, which move out of its way first).
    if (command == "texture-put-new") {
        DictionaryEdit edit = DictionaryEdit::New(Game::SA, 0x1803FFFF, platform::Direct3D9);
        edit.Put("tex", Picture(4), {});
        std::vector<std::uint8_t> bytes = edit.Bytes();
        Contents added = old;
        added.push_back({"sky.txd", Sectors({bytes.begin(), bytes.end()})});
        return {{"sky.txd", sources.smallPicture, "--new", "--game=SA"}, {old, added}, {}, "texture-put"};
    }
    if (command == "delete") {
        return {{"beta.txd", "DELTA.IFP"},
                {old, Without(old, {"delta.ifp"}), Without(old, {"beta.txd"}), Without(old, {"beta.txd", "delta.ifp"})},
                {},
                {}};
    }
    // rebuild: the same entries, either at their old places or packed in directory order; import:
    // one entry replaced by name (it keeps its stored name), one file added, packed the same way.
    std::vector<TDirEntry> packed = fixture.records;
    Contents imported = old;
    std::vector<std::string> args;
    if (command == "import") {
        std::string gamma = Pattern(5000, 17);
        test::WriteAll(sources.folder / "GAMMA.COL", gamma);
        imported[2].bytes = Sectors(gamma);
        imported.push_back({"new1.dff", Sectors(ReadAll(sources.first))});
        packed.push_back(test::MakeEntry("new1.dff", 0, 3));
        args = {sources.folder / "GAMMA.COL", sources.first};
    }
    std::int32_t next = 0;
    for (TDirEntry& record : packed) {
        record.Offset = next;
        next += record.Size;
    }
    return {args, {old, imported}, {oldDir, test::DirBytes(packed)}, {}};
}

}  // namespace dunvik::crash
