#pragma once
#include "archive/text.h"
#include "editor/archive_editor.h"
#include "support/archive_builder.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace dunvik::test {

// An editor on a scripted front end, with a temporary folder for its archives.
class EditorTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedFrontEnd ui;
    EditorOptions options;
    ArchiveEditor editor{ui, options};

    // Opens the archive that `builder` writes; what the open showed is forgotten.
    std::string Open(const ArchiveBuilder& builder, const std::string& stem = "test")
    {
        std::string img = builder.Write(dir.path(), stem);
        ui.RunCommand([&] { editor.DoOpenArchive(img); });
        EXPECT_TRUE(editor.Loaded());
        ui.ClearRecords();
        return img;
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < editor.lbDisplay.Count(); ++row)
            rows.push_back(RowText(editor.GetFileIndex(row), editor.RowEntry(row)));
        return rows;
    }

    std::vector<std::int32_t> RowIndices() const
    {
        std::vector<std::int32_t> indices;
        for (int row = 0; row < editor.lbDisplay.Count(); ++row)
            indices.push_back(editor.GetFileIndex(row));
        return indices;
    }

    void SelectOnly(std::initializer_list<int> rows)
    {
        editor.lbDisplay.DeselectAll();
        for (int row : rows)
            editor.lbDisplay.Select(row);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TDirEntry& entry : ToRecords(editor.Opened().Entries()))
            names.emplace_back(EntryName(entry));
        return names;
    }
};

}  // namespace dunvik::test
