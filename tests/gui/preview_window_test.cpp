#include "support/content_fixtures.h"
#include "support/game_folder_builder.h"
#include "support/window_harness.h"

#include "gui/entry_list_model.h"
#include "gui/preview_window.h"
#include "gui/verify_window.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::MainWindowTest;
using namespace test;

using PreviewWindowTest = MainWindowTest;

NativeTexture Texture(const std::string& name, int width, int height)
{
    NativeTexture texture;
    texture.name = name;
    texture.width = width;
    texture.height = height;
    std::string pixels;
    for (int i = 0; i < width * height; ++i)
        pixels +=
            std::string("\x00\x00\xFF", 3) + static_cast<char>(i % 2 ? 0x80 : 0xFF);  // red, half of it half clear
    texture.levels = {pixels};
    return texture;
}

PreviewWindow* Preview(TfmMain& main) { return main.findChild<PreviewWindow*>(); }

// Makes `row` current and waits for the preview to show it.
PreviewWindow& ShowRow(TfmMain& main, int row)
{
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(row, 0));
    PreviewWindow* preview = Preview(main);
    EXPECT_TRUE(QTest::qWaitFor([preview] { return preview->Settled(); }, 5000)) << row;
    return *preview;
}

std::string Text(PreviewWindow& preview) { return preview.text->toPlainText().toStdString(); }

TEST_F(PreviewWindowTest, FollowsTheCurrentRowThroughEveryType)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.AddBytes("car.txd", DictionaryBytes({Texture("body", 8, 4), Texture("glass", 2, 2)}, StampVC))
        .AddBytes("car.dff", ClumpBytes({"car"}, {{"body", "tyre", "GLASS"}}, StampVC))
        .AddBytes("lamp.col", Collision(3, "lamp"))
        .AddBytes("ped.ifp", Anpk("ped", {"walk"}))
        .AddBytes("data.bin", "\x01\x02\x03")
        .AddBytes("bad.dff", ClumpBytes({"x"}, {}, StampVC).substr(0, 20))
        .AddBytes("lone.dff", ClumpBytes({"lone"}, {{"stone"}}, StampVC));
    std::string img = builder.Write(work.path(), "gta3");
    ScriptedMain& main = Start({QString::fromStdString(img)});
    ASSERT_TRUE(main.editor.Loaded());
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    emit main.miTools->aboutToShow();
    ASSERT_TRUE(main.miPreview->isEnabled());
    main.miPreview->trigger();
    PreviewWindow* preview = Preview(main);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Aperçu");
    EXPECT_FALSE(preview->isModal());
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->Settled(); }, 5000));

    // The dictionary: a thumbnail per texture, one at full size over a checkerboard when chosen.
    EXPECT_EQ(preview->pages->currentIndex(), 1);
    ASSERT_EQ(preview->textures->count(), 2);
    EXPECT_EQ(preview->textures->item(0)->text(), "body\n8x4 8888");
    preview->textures->setCurrentRow(0);
    preview->zoom->setCurrentIndex(1);  // 1:1
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->Settled(); }, 5000));
    QImage full = preview->fullSize->pixmap().toImage();
    ASSERT_EQ(full.size(), QSize(8, 4));
    EXPECT_EQ(full.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_NE(full.pixelColor(1, 0), QColor(255, 0, 0));  // half clear: the checkerboard shows through

    ShowRow(main, 1);
    EXPECT_EQ(preview->pages->currentWidget(), preview->text);
    EXPECT_THAT(Text(*preview), HasSubstr("Cadres (1) : car"));
    EXPECT_THAT(Text(*preview), HasSubstr("  body  (dans car.txd)"));
    // Outside a game folder no texture is said missing for the game: where it was looked for is told.
    EXPECT_THAT(Text(*preview), HasSubstr("  tyre  pas dans car.txd"));
    EXPECT_THAT(Text(*preview), HasSubstr("(hors d'un dossier de jeu : seul le dictionnaire du même nom est cherché"));
    EXPECT_THAT(Text(*preview), Not(HasSubstr("MANQUANTE")));
    EXPECT_THAT(Text(*preview), HasSubstr("  GLASS  (dans car.txd)"));  // the game ignores the case of names

    EXPECT_THAT(Text(ShowRow(main, 2)), HasSubstr("Modèles de collision : 1\n  lamp  COL3"));
    EXPECT_THAT(Text(ShowRow(main, 3)), HasSubstr("Animations (1) : walk"));
    EXPECT_THAT(Text(ShowRow(main, 4)), HasSubstr("00000000  01 02 03 00 "));
    EXPECT_THAT(Text(ShowRow(main, 5)), ::testing::StartsWith("Entrée endommagée : "));
    EXPECT_THAT(Text(ShowRow(main, 6)), HasSubstr("(aucun dictionnaire de textures du même nom dans l'archive)"));
    EXPECT_TRUE(main.errors.empty());

    // Closing the archive empties it.
    main.editor.CloseArchive();
    EXPECT_TRUE(QTest::qWaitFor([preview] { return preview->heading->text() == "Aucune entrée choisie."; }, 2000));
}

TEST_F(PreviewWindowTest, EnterOnARowOpensIt)
{
    KnownUser();
    ScriptedMain& main = Start({QString::fromStdString(Archive(2))});
    main.lbDisplay->setFocus();
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(1, 0));
    QTest::keyClick(main.lbDisplay, Qt::Key_Return);
    PreviewWindow* preview = Preview(main);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([preview] { return preview->Settled(); }, 5000));
    EXPECT_THAT(preview->heading->text().toStdString(), HasSubstr("entry1.txd"));
}

TEST_F(PreviewWindowTest, DataPastTheEndOfTheDataFileAreToldNotShownEmpty)
{
    KnownUser();
    std::string img = Archive(2);
    std::filesystem::resize_file(img, 2048);  // the second entry is named, not held
    ScriptedMain& main = Start({QString::fromStdString(img)});
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    main.miPreview->trigger();
    EXPECT_THAT(Text(ShowRow(main, 1)), HasSubstr("Les données de l'entrée dépassent la fin du fichier de données"));
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(PreviewWindowTest, InAGameFolderTexturesAreLookedForWhereTheGameFindsThem)
{
    KnownUser();
    // A San Andreas car whose shared texture is in the dictionary a TEXDICTION line loads, and a
    // house whose roof is in its dictionary's txdp parent; the house's door is nowhere.
    WholeGame game;
    game.files["data/default.dat"] = "IDE DATA\\DEFAULT.IDE\r\nTEXDICTION MODELS\\GENERIC\\VEHICLE.TXD\r\n";
    game.files["data/gta.dat"] = "IDE DATA\\MAPS\\TOWN.IDE\r\n";
    game.files["data/default.ide"] = "cars\r\n400, car1, car1, car\r\nend\r\n";
    game.files["data/maps/town.ide"] = "objs\r\n1000, house, town, 1, 0\r\nend\r\ntxdp\r\ntown, parent\r\nend\r\n";
    game.files["models/generic/vehicle.txd"] = DictionaryHolding({"vehiclegrunge256"}, StampSA);
    game.archives["models/gta3.img"] = {{"car1.dff", ModelUsing({"body", "vehiclegrunge256"}, StampSA)},
                                        {"car1.txd", DictionaryHolding({"body"}, StampSA)},
                                        {"house.dff", ModelUsing({"wall", "roof", "door"}, StampSA)},
                                        {"town.txd", DictionaryHolding({"wall"}, StampSA)},
                                        {"parent.txd", DictionaryHolding({"roof"}, StampSA)}};
    WriteWholeGame(work / "game", game, true);
    ScriptedMain& main = Start({QString::fromStdString(work / "game/models/gta3.img")});
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    main.miPreview->trigger();
    std::string car = Text(ShowRow(main, 0));
    EXPECT_THAT(car,
                HasSubstr("(comme San Andreas les cherche, pour l'ID 400 : « car1 » ni MODELS/GENERIC/VEHICLE.TXD)"));
    EXPECT_THAT(car, HasSubstr("  vehiclegrunge256  (dans MODELS/GENERIC/VEHICLE.TXD)"));
    EXPECT_THAT(car, Not(HasSubstr("MANQUANTE")));
    std::string house = Text(ShowRow(main, 2));
    EXPECT_THAT(house, HasSubstr("  roof  (dans « parent »)"));
    EXPECT_THAT(house, HasSubstr("  door  MANQUANTE pour le jeu : ni dans « town » ni « parent »"));
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(PreviewWindowTest, AModelsUnreadableDictionaryIsToldNotItsTexturesMissing)
{
    KnownUser();
    // The model's two textures, one of them in its dictionary: a dictionary that could not be
    // read says nothing of either.
    std::string model = ClumpBytes({"car"}, {{"paint", "rust"}});
    NativeTexture paint;
    paint.name = "paint";
    paint.levels = {"abcd"};
    std::string countPastTextures = Section(0x16, Section(0x01, U16(2) + U16(2)) + NativeBytes(paint));
    ArchiveBuilder builder;
    builder.AddBytes("worn.dff", model)
        .AddBytes("worn.txd", countPastTextures)
        .AddBytes("gone.dff", model)
        .AddBytes("gone.txd", DictionaryBytes({paint}));
    std::string img = builder.Write(work.path(), "gta3");
    std::filesystem::resize_file(img, 3 * 2048);  // the last dictionary is named, not held
    ScriptedMain& main = Start({QString::fromStdString(img)});
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    main.miPreview->trigger();
    struct Case {
        int row;
        std::string dictionaryLine;
    };
    std::vector<Case> cases = {
        {0, "  Dictionnaire de textures worn.txd endommagé : Le dictionnaire annonce 2 textures et en contient 1."},
        {2, "  Dictionnaire de textures gone.txd illisible : Les données de l'entrée dépassent la fin du fichier de "
            "données : l'archive est endommagée."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_THAT(Text(ShowRow(main, c.row)),
                    ::testing::EndsWith("Textures nécessaires (2) :\n" + c.dictionaryLine + "\n  paint\n  rust"));
    }
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(PreviewWindowTest, VerifyListsTheFindingsWithAndWithoutTheGamesView)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.AddBytes("car.dff", ClumpBytes({"car"}, {}, StampVC))
        .AddBytes("gone.txd", DictionaryBytes({}, StampVC))
        .AddBytes("car.txd", DictionaryBytes({}, StampVC));
    builder.entries.erase(builder.entries.begin() + 1);  // a gap, as a delete leaves it
    ScriptedMain& main = Start({QString::fromStdString(builder.Write(work.path(), "gta3"))});
    emit main.miTools->aboutToShow();
    main.miVerify->trigger();
    auto* verify = main.findChild<VerifyWindow*>();
    ASSERT_NE(verify, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->Settled(); }, 10000));
    EXPECT_EQ(verify->windowTitle(), "Vérifier l'archive");
    EXPECT_EQ(verify->game->currentText(), "Vue du jeu : Vice City");
    ASSERT_EQ(verify->Found().size(), 2u);
    EXPECT_EQ(verify->Found()[1].kind, "game-layout");
    EXPECT_THAT(verify->Found()[1].text, HasSubstr("Une reconstruction de l'archive corrige cela."));

    verify->game->setCurrentIndex(0);
    verify->Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->Settled(); }, 10000));
    ASSERT_EQ(verify->Found().size(), 1u);
    EXPECT_EQ(verify->Found()[0].kind, "unnamed-space");
    EXPECT_EQ(verify->count->text(), "1 problème(s) trouvé(s).");
}

// A dictionary's heading says its type and game, as a model's text does; long lines wrap instead
// of running out of sight; text says its type once.
TEST_F(PreviewWindowTest, DictionariesSayTheirTypeAndGameAndLongLinesWrap)
{
    KnownUser();
    ArchiveBuilder builder;
    builder.AddBytes("car.txd", DictionaryBytes({Texture("body", 2, 2)}, StampVC))
        .AddBytes("long.dff", ClumpBytes({std::string(300, 'f')}, {}, StampVC))
        .AddBytes("notes.txt", "objs\r\nend\r\n");
    ScriptedMain& main = Start({QString::fromStdString(builder.Write(work.path(), "gta3"))});
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    emit main.miTools->aboutToShow();
    main.miPreview->trigger();
    PreviewWindow& preview = ShowRow(main, 0);
    EXPECT_THAT(preview.heading->text().toStdString(),
                HasSubstr("\nType : dictionnaire de textures (txd)\nJeu : Vice City"));

    ShowRow(main, 1);
    EXPECT_EQ(preview.text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    preview.text->document()->adjustSize();
    EXPECT_FALSE(preview.text->horizontalScrollBar()->isVisible());
    EXPECT_EQ(preview.text->horizontalScrollBar()->maximum(), 0);  // nothing out of sight to the right

    EXPECT_THAT(Text(ShowRow(main, 2)), ::testing::StartsWith("Type : texte\n"));
    EXPECT_THAT(preview.heading->text().toStdString(), ::testing::Not(HasSubstr("Type :")));
}

}  // namespace
}  // namespace dunvik
