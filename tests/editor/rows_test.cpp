/*
 * Checks how the entries of an open archive become list rows, and how sorting, selection, the
 * count panel and the text search work on those rows. A row is a single string of index, name,
 * offset and size, and its leading index ties it to its entry once the list is no longer in
 * directory order. The tests open a small archive, act on the editor or on lbDisplay, then read
 * the rows, the selection and the texts recorded by the ui. The last test fixes how progress
 * percentages are rounded.
 */
#include "archive/text.h"
#include "support/editor_fixture.h"

#include <gmock/gmock.h>
#include <numeric>

namespace dunvik {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test::ArchiveBuilder;
using test::EditorTest;

using RowsTest = EditorTest;

TEST_F(RowsTest, RowTextShowsIndexNameByteOffsetAndKilobytes)
{
    // Offsets are shown in bytes, in hexadecimal with at least 8 digits: 1234 * 2048 is 2527232,
    // or 00269000. A negative offset appears as its 32-bit two's complement, so -5 gives FFFFD800.
    // Sizes are sectors times 2, and the largest one, 4294967294, no longer fits in a signed
    // 32-bit number.
    struct Case {
        std::int32_t offset, size;
        const char* shown;
    } cases[] = {
        {1234, 16, "?00269000/32 ko"},
        {-5, 1, "?FFFFD800/2 ko"},
        // Past 4 GiB the offset is shown whole, never wrapped onto a real entry's.
        {1 << 21, 0, "?100000000/0 ko"},
        {(1 << 21) + 1, -3, "?100000800/-6 ko"},
        {0x7FFFFFFF, 1, "?3FFFFFFF800/2 ko"},
        {1048575, 2147483647, "?7FFFF800/4294967294 ko"},
    };
    ArchiveBuilder builder;
    for (const Case& c : cases)
        builder.Record("ped.txd", c.offset, c.size);
    Open(builder);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Rows()[i], std::to_string(i) + "%ped.txd" + cases[i].shown);
}

TEST_F(RowsTest, NameOrderIgnoresCaseAndComparesIndicesAsText)
{
    // Equal names are ordered by their index as text, which puts "10" and "11" before "2". The
    // third case has "%" inside names, the character that also ends the index in a row, so the
    // index has to be read up to the first one.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::int32_t> order;
    } cases[] = {
        {{"b", "A", "a", "ab"}, {1, 2, 3, 0}},
        {std::vector<std::string>(12, "x"), {0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{"100%.txt", "x%", "10", "1"}, {3, 2, 0, 1}},
        {{"only"}, {0}},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        for (const std::string& name : c.names)
            builder.Record(name, 0, 1);
        options.SortType = SortOrder::Name;
        Open(builder);
        EXPECT_THAT(RowIndices(), ElementsAreArray(c.order)) << c.names.front();
        // Changing the option alone does not reorder the list; UpdateDisplay rebuilds it, and the
        // rows return to directory order.
        options.SortType = SortOrder::Directory;
        editor.UpdateDisplay();
        std::vector<std::int32_t> directory(c.names.size());
        std::iota(directory.begin(), directory.end(), 0);
        EXPECT_THAT(RowIndices(), ElementsAreArray(directory));
    }
}

TEST_F(RowsTest, SortChangeKeepsOnlyTheRowAtTheCurrentPosition)
{
    ArchiveBuilder builder;
    for (int i = 0; i < 12; ++i)
        builder.Record("n" + std::to_string(11 - i), i, 1);
    Open(builder);
    SelectOnly({5, 6, 7, 8, 9});
    // The position is kept, not the entry: row 7 holds entry 7, "n4", before the sort and entry 6,
    // "n5", after it, because "n10" and "n11" sort before "n2".
    editor.lbDisplay.SetCurrent(7);
    ui.log.clear();

    editor.SortClick(SortOrder::Name);
    EXPECT_EQ(options.SortType, SortOrder::Name);
    EXPECT_EQ(editor.lbDisplay.SelectedRows(), std::vector<int>{7});
    EXPECT_EQ(editor.lbDisplay.Current(), 7);
    EXPECT_EQ(ui.statuses.back(), "Liste sortie.");
    EXPECT_EQ(ui.countPanel, "12 fichiers");
    EXPECT_THAT(ui.log, ::testing::Not(::testing::Contains("Working: 1")));

    editor.SortClick(SortOrder::Directory);
    EXPECT_EQ(options.SortType, SortOrder::Directory);
    EXPECT_EQ(editor.GetFileIndex(0), 0);
}

TEST_F(RowsTest, SelectionCountPanel)
{
    test::WriteAll(dir / "e.img", "");
    test::WriteAll(dir / "e.dir", "");
    editor.DoOpenArchive(dir / "e.img");
    EXPECT_EQ(ui.countPanel, "0 fichiers");
    editor.miSelectAllClick();
    // The number in brackets appears once a selection command has run, even when nothing could be
    // selected.
    EXPECT_EQ(ui.countPanel, "0 fichiers (0)");

    Open(ArchiveBuilder().Add("a", 1).Add("b", 1).Add("c", 1));
    editor.lbDisplay.SetCurrent(1);
    editor.miSelectAllClick();
    EXPECT_EQ(ui.countPanel, "3 fichiers (3)");
    // Selecting every row must not move the current row.
    EXPECT_EQ(editor.lbDisplay.Current(), 1);
    SelectOnly({0, 2});
    editor.lbDisplayClick();
    EXPECT_EQ(ui.countPanel, "3 fichiers (2)");
}

class FindTest : public EditorTest {
protected:
    // The names sit at rows 0 to 4 in this order. "caf\xE9.dff" holds a Windows-1252 byte, so a
    // search for the typed UTF-8 "é" only matches after conversion.
    void SetUp() override
    {
        Open(ArchiveBuilder()
                 .Record("ped.txd", 0, 1)
                 .Record("caf\xE9.dff", 0, 1)
                 .Record("car.txd", 0, 1)
                 .Record("100%.txt", 0, 1)
                 .Record("TXD", 0, 1));
    }
};

TEST_F(FindTest, FindsTheNextMatchFromTheStartRow)
{
    // The "0%" case shows that only names are searched: row 0 reads "0%ped.txd..." and would match
    // as a whole string, but the result is row 3, "100%.txt".
    struct Case {
        int current;
        bool findNext;
        std::string text;
        int found;  // -1: none
    } cases[] = {
        {3, false, "TXD", 0},                                           // a new search starts at the top
        {0, true, "txd", 2},                                            // find-next starts below the current row
        {2, true, "txd", 4},  {4, true, "txd", 0},                      // the last row current: start again at the top
        {1, true, "ped", -1},                                           // rows above the start are not searched
        {0, false, "É", -1},                                            // only a-z fold case
        {0, false, "é", 1},   {0, false, "0%", 3}, {0, false, "", -1},  // an empty text matches nothing
    };
    for (const Case& c : cases) {
        // Several rows are selected beforehand, so a hit has to narrow the selection to one row
        // and a miss has to clear it. The current row moves only on a hit.
        SelectOnly({0, 1, 2});
        editor.lbDisplay.SetCurrent(c.current);
        ui.log.clear();
        editor.DoFind(c.findNext, c.text);
        std::string label = std::to_string(c.current) + " " + c.text;
        if (c.found >= 0) {
            EXPECT_EQ(editor.lbDisplay.SelectedRows(), std::vector<int>{c.found}) << label;
            EXPECT_EQ(editor.lbDisplay.Current(), c.found) << label;
            EXPECT_THAT(ui.log,
                        ElementsAre("Working: 1", "Status: Recherche...", "Status: Recherche trouvée.", "Working: 0"))
                << label;
        } else {
            EXPECT_EQ(editor.lbDisplay.SelectedCount(), 0) << label;
            EXPECT_EQ(editor.lbDisplay.Current(), c.current) << label;
            EXPECT_EQ(ui.statuses.back(), "Recherche non trouvée.") << label;
        }
    }
}

TEST_F(RowsTest, SearchingAnEmptyListFindsNothing)
{
    // No archive is open here, so both kinds of search must cope with a list that has no rows to
    // start from.
    editor.DoFind(false, "a");
    EXPECT_EQ(ui.statuses.back(), "Recherche non trouvée.");
    editor.DoFind(true, "a");
    EXPECT_EQ(ui.statuses.back(), "Recherche non trouvée.");
}

TEST(ProgressTest, PercentRoundsHalfToEvenAfterTheQuotient)
{
    // Eighths produce exact halves, which go to the even neighbour: 12.5 becomes 12 and 62.5
    // becomes 62, but 37.5 becomes 38 and 87.5 becomes 88.
    std::vector<int> eight, three;
    for (int n = 1; n <= 8; ++n)
        eight.push_back(ProgressPercent(n, 8));
    for (int n = 1; n <= 3; ++n)
        three.push_back(ProgressPercent(n, 3));
    EXPECT_THAT(eight, ElementsAre(12, 25, 38, 50, 62, 75, 88, 100));
    EXPECT_THAT(three, ElementsAre(33, 67, 100));
    EXPECT_EQ(ProgressText("Extraction... ", 2, 3), "Extraction... 2/3 (67%)");
}

}  // namespace
}  // namespace dunvik
