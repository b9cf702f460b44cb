// Checking an archive with the game folder around it, on a Vice City folder built here.
#include "support/game_folder_builder.h"
#include "support/temp_dir.h"

#include "usecases/check_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;

class ArchiveCheckTest : public ::testing::Test {
protected:
    test::TempDir root, elsewhere;

    void SetUp() override
    {
        test::WriteGameFile(root.path(), "data/default.dat", "");
        test::WriteGameFile(root.path(), "data/gta_vc.dat", "CDIMAGE MODELS\\MOD.IMG\r\n");
        test::MakeGameArchive(root / "models/gta3.img", {"car.dff", "ped.txd"});
        test::MakeGameArchive(root / "models/mod.img", {"CAR.DFF"}, true);
        test::MakeGameArchive(root / "models/loose.img", {"ped.txd"});
        test::MakeGameArchive(elsewhere / "alone.img", {"car.dff"}, true);
    }
};

auto OfKind(const char* kind) { return Contains(Field(&Finding::kind, kind)); }

TEST_F(ArchiveCheckTest, TheGameFoldersGameComesFirstThenWhatTheArchiveShows)
{
    Archive mod = Archive::Open(root / "models/mod.img");
    EXPECT_EQ(ArchiveCheck(mod).GameToCheck(), Game::VC);  // one file, yet in a Vice City folder
    ASSERT_TRUE(ArchiveCheck(mod).Folder());
    Archive alone = Archive::Open(elsewhere / "alone.img");
    EXPECT_FALSE(ArchiveCheck(alone).Folder());
    EXPECT_EQ(ArchiveCheck(alone).GameToCheck(), Game::SA);
}

TEST_F(ArchiveCheckTest, TheGamesViewAddsTheFoldersFindings)
{
    Archive mod = Archive::Open(root / "models/mod.img");
    ArchiveCheck check(mod);
    EXPECT_THAT(check.Findings(Game::VC), OfKind("game-conflict-used"));
    EXPECT_THAT(check.Findings(std::nullopt), Not(OfKind("game-conflict-used")));
    Archive loose = Archive::Open(root / "models/loose.img");
    EXPECT_THAT(ArchiveCheck(loose).Findings(Game::VC), OfKind("game-not-loaded"));
    Archive alone = Archive::Open(elsewhere / "alone.img");
    EXPECT_THAT(ArchiveCheck(alone).Findings(Game::SA), Not(OfKind("game-not-loaded")));
}

}  // namespace
}  // namespace dunvik
