/*
 * Holds the rows of the entry list and the editor's own store for the selection and current row.
 * EntryList clears the selection through whichever store is set before it removes or replaces
 * rows, so old row numbers never apply to new rows. RowFlags keeps a running count beside its
 * flags, which its methods must change together.
 */
#include "entry_list.h"

#include <algorithm>

namespace dunvik {

void RowFlags::Clear()
{
    selected_.clear();
    selectedCount_ = 0;
    current_ = 0;
}

void RowFlags::Select(int row)
{
    auto index = static_cast<std::size_t>(row);
    if (index >= selected_.size())
        selected_.resize(index + 1, 0);
    // Selecting a row twice counts it once.
    if (selected_[index] == 0) {
        selected_[index] = 1;
        ++selectedCount_;
    }
}

std::vector<int> RowFlags::SelectedRows() const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selectedCount_));
    for (std::size_t row = 0; row < selected_.size(); ++row)
        if (selected_[row] != 0)
            rows.push_back(static_cast<int>(row));
    return rows;
}

void RowFlags::SelectAll(int rows)
{
    selected_.assign(static_cast<std::size_t>(rows), 1);
    selectedCount_ = rows;
}

// Unlike Clear, this leaves the current row where it is.
void RowFlags::DeselectAll()
{
    selected_.clear();
    selectedCount_ = 0;
}

void EntryList::Clear()
{
    // The selection goes first, while its rows still exist for a store that refers to them.
    selection_->Clear();
    indices_.clear();
}

void EntryList::Assign(std::vector<std::int32_t> indices)
{
    selection_->Clear();
    indices_ = std::move(indices);
}

}  // namespace dunvik
