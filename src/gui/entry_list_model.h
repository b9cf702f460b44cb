#pragma once
#include "editor/archive_editor.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

class QMimeData;

namespace dunvik {

// The three columns a row draws.
struct RowColumns {
    QString name, offset, size;
};

// A view of the editor's rows for a list view: nothing is copied, each row is made from its entry
// when drawn.
class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EntryListModel(const ArchiveEditor& editor, QObject* parent = nullptr)
        : QAbstractListModel(parent), editor_(editor)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    RowColumns Columns(int row) const;
    void Reset();

private:
    const ArchiveEditor& editor_;
};

// The list view's own selection model, as the editor's selection: what the user selects is what
// the commands act on, with no copy to keep in step. A change made through it is the program's, and
// `ChangingFromProgram` tells the window's slots so while it lasts.
class ViewSelection : public RowSelection {
public:
    explicit ViewSelection(QItemSelectionModel& model) : model_(model) {}
    bool ChangingFromProgram() const { return changing_; }

    void Clear() override;
    void Select(int row) override;
    int SelectedCount() const override;
    std::vector<int> SelectedRows() const override;
    void SelectAll(int rows) override;
    void DeselectAll() override;
    int Current() const override;
    void SetCurrent(int row) override;

private:
    QModelIndex Index(int row) const { return model_.model()->index(row, 0); }
    // The selected rows as the first and last row of each run, in order: the ranges of a selection
    // never overlap, but they come in the order they were made.
    std::vector<std::pair<int, int>> SelectedRuns() const;

    QItemSelectionModel& model_;
    bool changing_ = false;
};

// Draws a row as three columns: the bold name, the offset and the size, the first two cut with "…"
// to their column and then shown whole in a tooltip.
class EntryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The name as the row draws it, in the bold font of `font`.
    static QString ShownName(const QString& name, const QFont& font);
    static QString ShownOffset(const QString& offset, const QFont& font);

    static constexpr int RowHeight = 16;
    static constexpr int NameX = 1;
    static constexpr int OffsetX = 175;
    static constexpr int SizeX = 250;
};

// The list: a right click leaves the selection as it is (the pop-up menu acts on it), a drag of
// selected rows carries what `dragData` makes of them, and Ctrl+C copies what `copySelection` does.
class EntryListView : public QListView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent);
    // The data of a drag of the selected rows; none refuses the drag.
    std::function<QMimeData*()> dragData;
    // Told when a drag the list started is over: whether something took its data.
    std::function<void(bool dropped)> dragEnded;
    // Copies the selected rows to the clipboard.
    std::function<void()> copySelection;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

}  // namespace dunvik
