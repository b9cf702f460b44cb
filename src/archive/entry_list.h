#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// The rows of the entry list with their selection and current row. Rows are stored end to end in
// one buffer, so a list of 100,000 entries costs two allocations, not 100,000.
class EntryList {
public:
    void Clear();
    void Reserve(std::size_t rows, std::size_t bytes);
    // Appends a row built in place: `build` receives the text buffer to append to.
    template <typename Build>
    void AppendRow(Build&& build)
    {
        build(text_);
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        selected_.push_back(0);
    }

    int Count() const { return static_cast<int>(ends_.size()); }
    std::string_view Row(int row) const;

    bool IsSelected(int row) const { return selected_[static_cast<std::size_t>(row)] != 0; }
    void SetSelected(int row, bool selected);
    int SelectedCount() const { return selectedCount_; }
    std::vector<int> SelectedRows() const;
    void SelectAll();
    void DeselectAll();

    // The focused row; 0 while the list is empty.
    int Current() const { return current_; }
    void SetCurrent(int row) { current_ = row; }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint8_t> selected_;
    int selectedCount_ = 0;
    int current_ = 0;
};

}  // namespace dunvik
