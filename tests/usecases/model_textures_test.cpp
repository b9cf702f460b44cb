// A model's dictionary and the textures it lacks, as the preview shows them.
#include "support/archive_builder.h"
#include "support/content_fixtures.h"
#include "support/temp_dir.h"

#include "content/content_error.h"
#include "platform/io_error.h"
#include "usecases/model_textures.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using namespace test;

TEST(ModelTexturesTest, TheDictionaryIsTheEntryOfTheModelsNameWithTxd)
{
    TempDir folder;
    ArchiveBuilder builder;
    builder.Add("car.dff", 1)
        .Add("a.b.dff", 1)
        .Add("lone.dff", 1)
        .Add("CAR.TXD", 1)
        .Add("car.txd", 1)
        .Add("a.b.txd", 1);
    Archive archive = Archive::Open(builder.Write(folder.path()));
    EXPECT_EQ(DictionaryOfModel(archive, 0), std::optional<std::int32_t>(3));  // the first, case ignored
    EXPECT_EQ(DictionaryOfModel(archive, 1), std::optional<std::int32_t>(5));  // up to the last "."
    EXPECT_EQ(DictionaryOfModel(archive, 2), std::nullopt);
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string DictionaryOf(const std::vector<std::string>& names)
{
    std::vector<NativeTexture> textures;
    for (const std::string& name : names) {
        NativeTexture texture;
        texture.name = name;
        texture.levels = {"abcd"};
        textures.push_back(texture);
    }
    return DictionaryBytes(textures, StampVC);
}

TEST(ModelTexturesTest, MarksTheTexturesTheDictionaryLacks)
{
    Model model;
    model.textures = {"body", "Glass", "tyre"};
    ModelTextures found = CompareModelTextures(model, "car.txd", [] { return Bytes(DictionaryOf({"BODY", "glass"})); });
    EXPECT_TRUE(found.dictionaryRead);
    EXPECT_EQ(found.dictionaryName, "car.txd");
    ASSERT_EQ(found.textures.size(), 3u);
    EXPECT_EQ(found.textures[1].name, "Glass");
    EXPECT_FALSE(found.textures[0].missing);
    EXPECT_FALSE(found.textures[1].missing);
    EXPECT_TRUE(found.textures[2].missing);

    struct Case {
        const char* what;
        std::string name;
        std::function<std::vector<std::uint8_t>()> read;
        std::string error;
    };
    const Case cases[] = {
        {"no dictionary", "",
         [] {
             ADD_FAILURE() << "read without a dictionary";
             return Bytes("");
         },
         ""},
        {"damaged", "car.txd", [] { return Bytes("\x16\0\0\0"); }, "endommagé : "},
        {"unreadable", "car.txd", []() -> std::vector<std::uint8_t> { throw IoError(EIO); }, "illisible : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelTextures none = CompareModelTextures(model, c.name, c.read);
        EXPECT_FALSE(none.dictionaryRead);
        EXPECT_EQ(none.dictionaryError.substr(0, c.error.size()), c.error);
        EXPECT_EQ(none.dictionaryError.empty(), c.error.empty());
        ASSERT_EQ(none.textures.size(), 3u);
        for (const ModelTextures::Texture& texture : none.textures)
            EXPECT_FALSE(texture.missing);
    }
}

}  // namespace
}  // namespace dunvik
