// The main window as its child windows see it.
#include "gui/archive_host.h"
#include "gui/entry_list_model.h"
#include "support/window_harness.h"

#include <QSignalSpy>

namespace dunvik {
namespace {

using ArchiveHostTest = test::MainWindowTest;

TEST_F(ArchiveHostTest, LeadsToAnEntryWhateverTheOrderOfTheRows)
{
    KnownUser();
    test::ArchiveBuilder builder;
    builder.Add("c.dff", 1).Add("a.dff", 1).Add("b.dff", 1);
    test::ScriptedMain& main = Start();
    ArchiveHost& host = main.Host();
    EXPECT_EQ(host.Opened(), nullptr);
    EXPECT_EQ(host.CurrentEntry(), -1);

    QSignalSpy changed(&host, &ArchiveHost::CurrentEntryChanged);
    host.Guarded([&] { host.OpenArchive(builder.Write(work.path())); });
    ASSERT_NE(host.Opened(), nullptr);
    EXPECT_GE(changed.count(), 1);
    main.editor.SortClick(SortOrder::Name);  // rows a, b, c: entry 0 is the last row
    changed.clear();
    host.GoToEntry(0);
    EXPECT_EQ(host.CurrentEntry(), 0);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{2});
    EXPECT_GE(changed.count(), 1);
    host.GoToEntry(2);
    EXPECT_EQ(host.CurrentEntry(), 2);
    EXPECT_EQ(main.editor.lbDisplay.SelectedRows(), std::vector<int>{1});
    EXPECT_TRUE(main.errors.empty());
}

}  // namespace
}  // namespace dunvik
