#include "archive/archive.h"
#include "support/editor_fixture.h"
#include "support/process.h"
#include "support/refusal.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <optional>
#include <sys/stat.h>

namespace dunvik {
namespace {

using test::RefusalOf;

using ::testing::ElementsAre;
using test::ArchiveBuilder;
using test::TempDir;

// Records what an operation reports, in order.
class RecordedProgress : public Progress {
public:
    std::vector<std::string> texts;
    int checks = 0;
    void Report(const std::string& text, int done, int total) override
    {
        // The counts are appended to the text, so one string comparison covers both: text
        // "Fichier(s) extrait." with done 1 of 2 is kept as "Fichier(s) extrait. [1/2]".
        texts.push_back(text + " [" + std::to_string(done) + "/" + std::to_string(total) + "]");
    }
    // Returning without throwing lets the operation run on to its end; only the number of calls is
    // kept.
    void CheckCancelled() override { ++checks; }
};

class ServiceTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(ServiceTest, ReplaceAndRenameEnforceTheirOwnRules)
{
    std::string img = ArchiveBuilder().Add("small.dff", 1).Add("b", 2).Write(dir.path());
    std::string before = test::ReadAll(img) + test::ReadAll(dir / "test.dir");
    test::WriteAll(dir / "big.bin", std::string(SectorSize + 1, 'x'));
    Archive archive = Archive::Open(img);

    std::optional<ArchiveError> tooBig = RefusalOf([&] { archive.Replace(0, dir / "big.bin"); });
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->kind(), ArchiveError::Kind::Refused);
    EXPECT_STREQ(tooBig->what(), "Le fichier est trop gros pour remplacer 'small.dff'");

    std::optional<ArchiveError> tooLong = RefusalOf([&] { archive.Rename(1, std::string(NameSize + 1, 'n')); });
    ASSERT_TRUE(tooLong);
    EXPECT_STREQ(tooLong->what(), "Les noms ont une longueur maximum de 24");
    EXPECT_EQ(test::ReadAll(img) + test::ReadAll(dir / "test.dir"), before);

    archive.Replace(1, dir / "big.bin");  // two sectors hold it
    archive.Rename(1, std::string(NameSize, 'n'));
    EXPECT_EQ(ToRecord(Archive::Open(img).Entry(1)).Size, 2);
    EXPECT_EQ(Archive::Open(img).Entry(1).Name(), std::string(NameSize, 'n'));
    EXPECT_EQ(test::ReadAll(img).substr(SectorSize, SectorSize + 1), std::string(SectorSize + 1, 'x'));
}

TEST_F(ServiceTest, ExtractWritesExactlyTheGivenEntriesWithTheirProgress)
{
    std::string img =
        ArchiveBuilder().AddBytes("a", "first").AddBytes("b", "second").AddBytes("c", "third").Write(dir.path());
    Archive archive = Archive::Open(img);
    TempDir out;
    RecordedProgress progress;
    archive.Extract({2, 0}, out.path() + "/", progress);
    // Extraction writes whole sectors: the five bytes of "third" come out followed by zeros up to
    // SectorSize.
    EXPECT_EQ(test::ReadAll(out / "c"), "third" + std::string(SectorSize - 5, '\0'));
    EXPECT_EQ(test::ReadAll(out / "a").substr(0, 5), "first");
    EXPECT_FALSE(std::filesystem::exists(out / "b"));
    // Each entry reports twice, and the count already includes the entry being extracted, so the
    // first of two reads 50% before it is done.
    EXPECT_THAT(progress.texts, ElementsAre("Extraction... 1/2 (50%) [1/2]", "Fichier(s) extrait. [1/2]",
                                            "Extraction... 2/2 (100%) [2/2]", "Fichier(s) extrait. [2/2]"));
    EXPECT_EQ(progress.checks, 2);
}

// Each kind of failure reaches the window and the companion through one channel, with one text.
TEST_F(ServiceTest, EveryKindOfFailureReadsTheSameInTheWindowAndTheCompanion)
{
    std::string big = dir / "big.bin";
    struct Case {
        std::string title;
        // May be null when the archive needs no change; the loop tests it before the call.
        std::function<void(const std::string& img)> prepare;
        std::vector<std::string> cli;  // the command's words, "%" for the archive
        std::function<void(ArchiveEditor&, test::ScriptedFrontEnd&)> window;
        std::string text;
    } cases[] = {
        {"no directory file",
         [&](const std::string&) { std::filesystem::remove(dir / "test.dir"); },
         {"list", "%"},
         [](ArchiveEditor&, test::ScriptedFrontEnd&) {},
         "Impossibler de trouver le fichier DIR!\n\n[" + dir / "test.dir" + "]"},
        {"a read-only directory file",
         [&](const std::string&) { ::chmod((dir / "test.dir").c_str(), 0444); },
         {"delete", "%", "#0"},
         [](ArchiveEditor& editor, test::ScriptedFrontEnd& ui) {
             editor.lbDisplay.Select(0);
             // The answer is queued first, because DeleteFiles asks for it while it runs.
             ui.confirmations.push_back(Answer::Yes);
             editor.DeleteFiles();
         },
         "Erreur fichier DIR! Il pourrait être en cours d'utilisation.. sortie..."},
        {"a file too big",
         nullptr,
         {"replace", "%", "#0", big},
         [&](ArchiveEditor& editor, test::ScriptedFrontEnd& ui) {
             editor.lbDisplay.Select(0);
             ui.fileChoices.push_back({big});
             editor.ReplaceFile();
         },
         "Le fichier est trop gros pour remplacer 'a'"},
        {"a read-only data file",
         [](const std::string& img) { ::chmod(img.c_str(), 0444); },
         {"add", "%", big},
         [&](ArchiveEditor& editor, test::ScriptedFrontEnd&) { editor.AddChosenFiles({big}); },
         "Accès au fichier refusé."},
    };
    test::WriteAll(big, std::string(SectorSize + 1, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case writes its archive under the same name, so the modes are put back to 0644 at
        // the end of the loop.
        std::string img = ArchiveBuilder().Add("a", 1).Write(dir.path());
        if (c.prepare)
            c.prepare(img);
        test::ScriptedFrontEnd ui;
        EditorOptions options;
        ArchiveEditor editor(ui, options);
        ui.RunCommand([&] {
            editor.DoOpenArchive(img);
            c.window(editor, ui);
        });
        // Errors and error boxes are pooled, since a case doesn't say which way its failure is
        // shown; exactly one text must appear in all.
        std::vector<std::string> shown = ui.errors;
        for (const std::string& box : ui.ErrorBoxes())
            shown.push_back(box);
        EXPECT_THAT(shown, ElementsAre(c.text));

        std::vector<std::string> argv{DUNVIK_CLI};
        for (const std::string& word : c.cli)
            argv.push_back(word == "%" ? img : word);
        // The program meets the same obstacle as the window, because the failed command left the
        // files and their modes as they were.
        test::ProcessResult result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.text + "\n");
        ::chmod(img.c_str(), 0644);
        ::chmod((dir / "test.dir").c_str(), 0644);
    }
}

}  // namespace
}  // namespace dunvik
