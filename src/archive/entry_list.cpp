#include "entry_list.h"

#include <algorithm>

namespace dunvik {

void EntryList::Clear()
{
    text_.clear();
    ends_.clear();
    selected_.clear();
    selectedCount_ = 0;
    current_ = 0;
}

void EntryList::Reserve(std::size_t rows, std::size_t bytes)
{
    ends_.reserve(rows);
    selected_.reserve(rows);
    text_.reserve(bytes);
}

std::string_view EntryList::Row(int row) const
{
    auto index = static_cast<std::size_t>(row);
    std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void EntryList::SetSelected(int row, bool selected)
{
    auto& flag = selected_[static_cast<std::size_t>(row)];
    if ((flag != 0) != selected) {
        flag = selected ? 1 : 0;
        selectedCount_ += selected ? 1 : -1;
    }
}

std::vector<int> EntryList::SelectedRows() const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selectedCount_));
    for (int row = 0; row < Count(); ++row)
        if (IsSelected(row))
            rows.push_back(row);
    return rows;
}

void EntryList::SelectAll()
{
    std::fill(selected_.begin(), selected_.end(), 1);
    selectedCount_ = Count();
}

void EntryList::DeselectAll()
{
    std::fill(selected_.begin(), selected_.end(), 0);
    selectedCount_ = 0;
}

}  // namespace dunvik
