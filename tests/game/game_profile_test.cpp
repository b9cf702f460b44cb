// The rules each game applies to the names of an archive's entries.
#include "game/game_profile.h"

#include <gtest/gtest.h>

namespace dunvik {
namespace {

TEST(GameProfile, EachGameRegistersNamesByItsOwnRules)
{
    struct Case {
        Game game;
        const char* name;
        bool registered;
        std::string extension;
        bool registeredKey;  // the name is one the game registers under a known key
    };
    const Case cases[] = {
        {Game::III, "car.dff", true, "DFF", true},
        {Game::III, "CAR.TXD", true, "TXD", true},
        {Game::III, "car.Dff", false, "DFF", false},    // mixed case is ignored
        {Game::III, "car.dffx", false, "DFFX", false},  // the whole text after the "."
        {Game::III, "lamp.col", false, "COL", false},
        {Game::VC, "car.Dff", true, "DFF", true},  // any case, first 3 letters
        {Game::VC, "car.dffx", true, "DFF", true},
        {Game::VC, "lamp.col", true, "COL", true},
        {Game::VC, "x.ipl", false, "IPL", false},
        {Game::SA, "x.ipl", true, "IPL", true},
        {Game::SA, "nodes01.dat", true, "DAT", true},
        {Game::SA, "abcdefghijklmnopqrstu.dff", true, "DFF", false},  // the "." at index 21
        {Game::III, "abcdefghijklmnopqrstu.dff", true, "DFF", true},  // III has no such rule
        {Game::VC, "abcdefghijklmnopqrst.dff", true, "DFF", false},   // 24 bytes: "dff" cut to "df"
        {Game::VC, "abcdefghijklmnopqrs.dffx", true, "DFF", true},    // 24 bytes, the cut byte is past "dff"
        {Game::III, "abcdefghijklmnopqrst.dff", true, "DFF", false},  // 24 bytes, read past the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GameName(c.game)) + " " + c.name);
        NameView view = ViewOf(ProfileOf(c.game), c.name);
        EXPECT_EQ(view.registered, c.registered);
        EXPECT_EQ(view.extension, c.extension);
        EXPECT_EQ(RegisteredKey(ProfileOf(c.game), c.name).has_value(), c.registeredKey);
    }
    EXPECT_EQ(*RegisteredKey(ProfileOf(Game::VC), "Car.Dff"), std::string("DFF\0CAR", 7));
}

TEST(GameProfile, EachGameHasItsDataFilesAndLimits)
{
    EXPECT_EQ(ProfileOf(Game::III).ownDataFile, "gta3.dat");
    EXPECT_EQ(ProfileOf(Game::VC).archiveKeyword, "CDIMAGE");
    EXPECT_EQ(ProfileOf(Game::SA).archiveKeyword, "IMG");
    EXPECT_EQ(ProfileOf(Game::SA).builtInArchives.size(), 3u);
    EXPECT_TRUE(ProfileOf(Game::SA).firstArchiveWins);
    EXPECT_FALSE(ProfileOf(Game::VC).firstArchiveWins);
    EXPECT_EQ(ProfileOf(Game::VC).dictionaries, 1385u);
    EXPECT_EQ(ProfileOf(Game::III).renderWareVersion, 0x33002u);
    EXPECT_EQ(ProfileOf(Game::Unknown).game, Game::SA);
}

}  // namespace
}  // namespace dunvik
