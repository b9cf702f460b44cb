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

void RowFlags::DeselectAll()
{
    selected_.clear();
    selectedCount_ = 0;
}

void EntryList::Clear()
{
    // The selection goes first, while its rows still exist for a store that refers to them.
    selection_->Clear();
    text_.clear();
    ends_.clear();
}

void EntryList::Reserve(std::size_t rows, std::size_t bytes)
{
    ends_.reserve(rows);
    text_.reserve(bytes);
}

std::string_view EntryList::Row(int row) const
{
    auto index = static_cast<std::size_t>(row);
    std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace dunvik
