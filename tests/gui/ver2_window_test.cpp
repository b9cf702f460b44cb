#include "support/ver2_image.h"
#include "support/window_harness.h"

#include <QLabel>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using test::DropOn;
using test::MainWindowTest;
using test::ScriptedMain;

using Ver2WindowTest = MainWindowTest;

// A one-file archive opens and changes in the window as a two-file one does; the caption names the
// .img, and no directory file ever appears.
TEST_F(Ver2WindowTest, AOneFileArchiveOpensByDropAndTakesDroppedFiles)
{
    KnownUser();
    test::ArchiveBuilder builder;
    builder.Add("entry0.txd", 1).Add("entry1.dff", 2);
    std::string img = builder.WriteVer2(work.path(), "gta3");
    ScriptedMain& main = Start();

    EXPECT_TRUE(DropOn(main, {img}));
    ASSERT_TRUE(main.editor.Loaded());
    EXPECT_EQ(main.windowTitle().toStdString(), std::string("Dunvik - gta3.img - ") + PublisherLabel);
    EXPECT_EQ(main.statusPanel1->text(), "2 fichiers");
    EXPECT_EQ(main.editor.RowEntry(1).Name(), "entry1.dff");

    test::WriteAll(work / "new.txd", std::string(3000, 'x'));
    EXPECT_TRUE(DropOn(main, {work / "new.txd"}));
    EXPECT_EQ(main.statusPanel0->text(), "Fichier(s) ajouté.");
    EXPECT_EQ(main.statusPanel1->text(), "3 fichiers");
    EXPECT_TRUE(main.errors.empty());
    test::Ver2Image image = test::ReadVer2(test::ReadAll(img));
    ASSERT_EQ(image.records.size(), 3u);
    EXPECT_EQ(image.records[2].name, "new.txd");
    EXPECT_EQ(image.EntryBytes(image.records[2]), std::string(3000, 'x') + std::string(2 * 2048 - 3000, '\0'));
    EXPECT_FALSE(std::filesystem::exists(work / "gta3.dir"));
}

}  // namespace
}  // namespace dunvik
