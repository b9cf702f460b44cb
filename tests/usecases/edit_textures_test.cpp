#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/temp_dir.h"

#include "archive/entry_data.h"
#include "content/entry_content.h"
#include "content/texture.h"
#include "usecases/edit_textures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using namespace test;

// A new dictionary takes its game's RenderWare version and PC platform from the game's profile.
TEST(EditTextures, ANewDictionaryIsWrittenForItsGame)
{
    TempDir dir;
    RgbaImage picture{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 200)};
    std::vector<std::uint8_t> png = EncodePng(picture);
    WriteAll(dir / "sky.png", std::string(png.begin(), png.end()));
    ArchiveBuilder builder;
    builder.AddBytes("notes.txt", "hello");
    Archive archive = Archive::Open(builder.Write(dir.path()));
    struct Case {
        Game game;
        std::uint32_t stamp;
        std::uint32_t platform;
    };
    for (const Case& c : std::vector<Case>{{Game::III, 0x0C02FFFF, platform::Direct3D8},
                                           {Game::VC, 0x1003FFFF, platform::Direct3D8},
                                           {Game::SA, 0x1803FFFF, platform::Direct3D9}}) {
        std::string name = "sky" + std::to_string(static_cast<int>(c.game)) + ".txd";
        PutTexturesInNewDictionary(archive, name, c.game, {dir / "sky.png"}, {});
        std::vector<std::int32_t> found = archive.EntriesNamed(name);
        ASSERT_EQ(found.size(), 1u);
        std::vector<std::uint8_t> bytes = EntryDataReader(archive).ReadWhole(found[0]);
        EntryContent content = ReadContent(bytes);
        EXPECT_EQ(content.stamp.stamp, c.stamp);
        EXPECT_EQ(content.dictionary.platform, c.platform);
        ASSERT_EQ(content.dictionary.textures.size(), 1u);
        EXPECT_EQ(content.dictionary.textures[0].name, "sky");
    }
    // The archive shows no game: a new dictionary asks for one.
    EXPECT_THROW(PutTexturesInNewDictionary(archive, "more.txd", std::nullopt, {dir / "sky.png"}, {}), ArchiveError);
}

}  // namespace
}  // namespace dunvik
