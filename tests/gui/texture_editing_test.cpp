// The preview's dictionary view: its changes (buttons, right click, dropped PNG files), and the
// full-size texture's zoom.
#include "support/content_fixtures.h"
#include "support/window_harness.h"

#include "content/texture.h"
#include "gui/archive_host.h"
#include "gui/entry_list_model.h"
#include "gui/preview_window.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QWheelEvent>
#include <filesystem>
#include <gmock/gmock.h>

namespace dunvik {
namespace {

using ::testing::HasSubstr;
using test::MainWindowTest;
using namespace test;

class TextureEditingTest : public MainWindowTest {
protected:
    PreviewWindow* preview = nullptr;

    ScriptedMain& StartOnDictionary()
    {
        KnownUser();
        NativeTexture body;
        body.name = "body";
        body.width = 8;
        body.height = 4;
        body.levels = {std::string(8 * 4 * 4, '\x7F')};
        NativeTexture glass = body;
        glass.name = "glass";
        glass.width = glass.height = 2;
        glass.levels = {std::string(16, '\x40')};
        ArchiveBuilder builder;
        builder.AddBytes("car.txd", DictionaryBytes({body, glass}, StampVC))
            .AddBytes("car.dff", ClumpBytes({"car"}, {}, StampVC));
        ScriptedMain& main = Start({QString::fromStdString(builder.Write(work.path(), "gta3"))});
        main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
        main.miPreview->trigger();
        preview = main.findChild<PreviewWindow*>();
        EXPECT_NE(preview, nullptr);
        Wait();
        return main;
    }
    void Wait()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return preview->Settled(); }, 5000));
    }
    std::string Png(const std::string& name, int width, int height, std::uint8_t red)
    {
        RgbaImage image{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            image.pixels.insert(image.pixels.end(), {red, 20, 30, 255});
        std::vector<std::uint8_t> png = EncodePng(image);
        WriteAll(work / name, std::string(png.begin(), png.end()));
        return work / name;
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int row = 0; row < preview->textures->count(); ++row)
            labels.push_back(preview->textures->item(row)->text().toStdString());
        return labels;
    }
};

TEST_F(TextureEditingTest, TheButtonsChangeTheDictionaryAndShowTheNewOne)
{
    ScriptedMain& main = StartOnDictionary();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n8x4 8888", "glass\n2x2 8888"}));

    // Ajouter...: a new texture at the end, chosen once the new dictionary is shown.
    main.fileChoices.push_back({Png("wheel.png", 64, 64, 200)});
    preview->addButton->click();
    Wait();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n8x4 8888", "glass\n2x2 8888", "wheel\n64x64 DXT1"}));
    EXPECT_EQ(preview->textures->currentRow(), 2);
    EXPECT_THAT(preview->details->text().toStdString(), HasSubstr("wheel  64x64  DXT1  7 niveau(x)"));
    EXPECT_EQ(main.statusPanel0->text(), "Texture(s) mise(s) dans le dictionnaire.");
    // The dictionary grew past its sector: the list shows the entry's new size.
    EXPECT_GT(main.Host().Opened()->Entry(0).length, 2048);

    // Remplacer...: the chosen texture keeps its name and format.
    preview->textures->setCurrentRow(0);
    main.fileChoices.push_back({Png("anything.png", 16, 8, 10)});
    preview->replaceButton->click();
    Wait();
    EXPECT_EQ(Labels()[0], "body\n16x8 8888");
    EXPECT_EQ(preview->textures->currentRow(), 0);

    // Renommer...
    preview->textures->setCurrentRow(1);
    main.textAnswers.push_back("window");
    preview->renameButton->click();
    Wait();
    EXPECT_EQ(Labels()[1], "window\n2x2 8888");

    // Supprimer, after a question.
    preview->textures->setCurrentRow(1);
    main.confirmations.push_back(Answer::Yes);
    preview->removeButton->click();
    Wait();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n16x8 8888", "wheel\n64x64 DXT1"}));
    EXPECT_EQ(main.asked.back(), "Supprimer la texture 'window' ?");

    // Exporter...: the chosen textures as PNG files.
    std::filesystem::create_directory(work / "out");
    preview->textures->setCurrentRow(0);
    main.folderChoices.push_back(work / "out");
    preview->exportButton->click();
    EXPECT_TRUE(std::filesystem::exists(work / "out/body.png"));
    EXPECT_FALSE(std::filesystem::exists(work / "out/wheel.png"));
    EXPECT_TRUE(main.errors.empty()) << main.errors.front();

    // A refused picture changes nothing and is told.
    main.fileChoices.push_back({Png("odd.png", 6, 4, 1)});
    preview->addButton->click();
    Wait();
    ASSERT_EQ(main.errors.size(), 1u);
    EXPECT_THAT(main.errors[0], HasSubstr("puissances de deux"));
    EXPECT_EQ(Labels().size(), 2u);
}

TEST_F(TextureEditingTest, ACancelledQuestionChangesNothing)
{
    ScriptedMain& main = StartOnDictionary();
    EXPECT_THAT(preview->details->text().toStdString(), ::testing::Not(HasSubstr("alpha")));  // body is opaque
    std::string before = ReadAll(main.Host().Opened()->ImgFile());
    main.fileChoices.push_back({});
    preview->addButton->click();
    preview->textures->setCurrentRow(1);
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        main.textAnswers.push_back(answer);
        preview->renameButton->click();
    }
    main.confirmations.push_back(Answer::No);
    preview->removeButton->click();
    Wait();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n8x4 8888", "glass\n2x2 8888"}));
    EXPECT_EQ(ReadAll(main.Host().Opened()->ImgFile()), before);
    EXPECT_TRUE(main.errors.empty());
}

TEST_F(TextureEditingTest, ARightClickOffersTheSameAndDroppedPicturesAreAskedFor)
{
    ScriptedMain& main = StartOnDictionary();
    // A right click on a thumbnail opens the menu of the same actions.
    QRect second = preview->textures->visualItemRect(preview->textures->item(1));
    emit preview->textures->customContextMenuRequested(second.center());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QMenu* shown = preview->findChild<QMenu*>();
            return shown && shown->isVisible();
        },
        2000));
    EXPECT_EQ(preview->textures->currentRow(), 1);
    preview->findChild<QMenu*>()->close();
    QMenu* menu = preview->TextureMenu();
    std::vector<std::string> actions;
    for (QAction* action : menu->actions())
        actions.push_back(action->text().toStdString());
    EXPECT_EQ(actions,
              (std::vector<std::string>{"Remplacer...", "Ajouter...", "Supprimer", "Renommer...", "Exporter..."}));
    preview->textures->setCurrentRow(1);
    main.confirmations.push_back(Answer::Yes);
    menu->actions()[2]->trigger();
    Wait();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n8x4 8888"}));
    delete menu;

    // Several thumbnails chosen (Ctrl+click): removed together.
    main.fileChoices.push_back({Png("a.png", 4, 4, 1), Png("b.png", 4, 4, 2)});
    preview->addButton->click();
    Wait();
    ASSERT_EQ(Labels().size(), 3u);
    preview->textures->setCurrentRow(1);
    QRect third = preview->textures->visualItemRect(preview->textures->item(2));
    QTest::mouseClick(preview->textures->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
    main.confirmations.push_back(Answer::Yes);
    preview->removeButton->click();
    Wait();
    EXPECT_EQ(main.asked.back(), "Supprimer les 2 textures choisies ?");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"body\n8x4 8888"}));

    // Dropped PNG files: a question naming them, then they are put.
    std::string sky = Png("sky.png", 4, 4, 9), sea = Png("sea.png", 8, 8, 9);
    main.confirmations.push_back(Answer::Yes);
    EXPECT_TRUE(DropOn(*preview, {sky, sea}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Labels().size() == 3 && preview->Settled(); }, 5000));
    EXPECT_EQ(main.asked.back(), "Mettre dans le dictionnaire 'car.txd' : sky.png, sea.png ?");
    // Declined: nothing changes.
    main.confirmations.push_back(Answer::No);
    EXPECT_TRUE(DropOn(*preview, {Png("sun.png", 4, 4, 1)}));
    QApplication::processEvents();
    Wait();
    EXPECT_EQ(Labels().size(), 3u);
    // Anything but PNG files is not taken.
    WriteAll(work / "notes.txt", "x");
    EXPECT_FALSE(DropOn(*preview, {work / "notes.txt"}));
}

TEST_F(TextureEditingTest, TheFullSizeTextureZoomsWithSquarePixels)
{
    StartOnDictionary();
    preview->resize(700, 500);
    preview->textures->setCurrentRow(0);  // body, 8x4
    Wait();
    auto shown = [&] { return preview->fullSize->pixmap().size(); };
    for (auto [index, size] : {std::pair{1, QSize(8, 4)}, std::pair{2, QSize(16, 8)}, std::pair{3, QSize(32, 16)}}) {
        preview->zoom->setCurrentIndex(index);
        EXPECT_EQ(shown(), size) << index;
    }
    // Square pixels: each texture pixel is a block of 4 x 4 screen pixels of one colour.
    QImage image = preview->fullSize->pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(3, 3));
    // Fit: the picture fills the view, its sides kept in proportion.
    preview->zoom->setCurrentIndex(0);
    QSize view = preview->findChild<QScrollArea*>()->viewport()->size();
    EXPECT_TRUE(shown().width() == view.width() || shown().height() == view.height()) << shown().width();
    EXPECT_EQ(shown().width(), shown().height() * 2);
    // Ctrl+wheel zooms in and out.
    QWidget* viewport = preview->findChild<QScrollArea*>()->viewport();
    QWheelEvent up(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(preview->zoom->currentIndex(), 1);
}

// A texture larger than the view can show is decoded reduced: its picture never holds every pixel.
TEST_F(TextureEditingTest, AHugeTextureIsShownReduced)
{
    KnownUser();
    NativeTexture wide;
    wide.name = "wide";
    wide.width = 8192;
    wide.height = 8;
    wide.rasterFormat = 0x0200;
    wide.alphaOrFourCc = 0x31545844;  // DXT1
    wide.levels = {std::string(8192 / 4 * 2 * 8, '\x11')};
    ArchiveBuilder builder;
    builder.AddBytes("wide.txd", DictionaryBytes({wide}));
    ScriptedMain& main = Start({QString::fromStdString(builder.Write(work.path(), "gta3"))});
    main.lbDisplay->setCurrentIndex(main.lbDisplay->model()->index(0, 0));
    main.miPreview->trigger();
    preview = main.findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    Wait();
    preview->zoom->setCurrentIndex(1);  // 1:1
    EXPECT_EQ(preview->fullSize->pixmap().size(), QSize(4096, 4));
    EXPECT_THAT(preview->details->text().toStdString(),
                HasSubstr("wide  8192x8  DXT1  1 niveau(x)  (montrée réduite)"));
}

}  // namespace
}  // namespace dunvik
