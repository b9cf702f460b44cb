#pragma once
#include <cstdint>
#include <vector>

namespace dunvik {

// Which rows are selected and which row has the focus. A front end that already keeps them, such
// as the window's list view, stores them for the editor, so there is never a second copy to keep
// in step.
class RowSelection {
public:
    virtual ~RowSelection() = default;
    // Nothing selected, the focus back on the first row.
    virtual void Clear() = 0;
    // Adds the row to the selection.
    virtual void Select(int row) = 0;
    virtual int SelectedCount() const = 0;
    // In ascending order.
    virtual std::vector<int> SelectedRows() const = 0;
    virtual void SelectAll(int rows) = 0;
    virtual void DeselectAll() = 0;
    // The focused row; 0 while there is none.
    virtual int Current() const = 0;
    virtual void SetCurrent(int row) = 0;
};

// The selection kept by the editor itself: one flag per row, grown as rows are selected.
class RowFlags : public RowSelection {
public:
    void Clear() override;
    void Select(int row) override;
    int SelectedCount() const override { return selectedCount_; }
    std::vector<int> SelectedRows() const override;
    void SelectAll(int rows) override;
    void DeselectAll() override;
    int Current() const override { return current_; }
    void SetCurrent(int row) override { current_ = row; }

private:
    std::vector<std::uint8_t> selected_;
    int selectedCount_ = 0;
    int current_ = 0;
};

// The rows of the entry list, each the index of the entry it shows, with their selection and current
// row.
class EntryList {
public:
    // From now on the selection lives in `store`, which must outlive the list.
    void KeepSelectionIn(RowSelection& store) { selection_ = &store; }

    // Removes the rows and clears the selection.
    void Clear();
    // The rows, in the order given; nothing selected.
    void Assign(std::vector<std::int32_t> indices);

    int Count() const { return static_cast<int>(indices_.size()); }
    // The index of the entry a row shows.
    std::int32_t Index(int row) const { return indices_[static_cast<std::size_t>(row)]; }

    void Select(int row) { selection_->Select(row); }
    int SelectedCount() const { return selection_->SelectedCount(); }
    std::vector<int> SelectedRows() const { return selection_->SelectedRows(); }
    void SelectAll() { selection_->SelectAll(Count()); }
    void DeselectAll() { selection_->DeselectAll(); }
    int Current() const { return selection_->Current(); }
    void SetCurrent(int row) { selection_->SetCurrent(row); }

private:
    std::vector<std::int32_t> indices_;
    RowFlags ownSelection_;
    RowSelection* selection_ = &ownSelection_;
};

}  // namespace dunvik
