#include "entry_list_model.h"

#include "archive/text.h"
#include "platform/cp1252.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>
#include <algorithm>

namespace dunvik {
namespace {

QString Text(std::string_view cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

// A column's text is kept this far from the next column.
constexpr int ColumnGap = 4;

QFont Bold(QFont font)
{
    font.setBold(true);
    return font;
}

QString Elided(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

}  // namespace

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : editor_.lbDisplay.Count();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= editor_.lbDisplay.Count())
        return {};
    return Text(RowText(editor_.GetFileIndex(index.row()), editor_.RowEntry(index.row())));
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

RowColumns EntryListModel::Columns(int row) const
{
    const ArchiveEntry& entry = editor_.RowEntry(row);
    return {Text(entry.Name()), Text(OffsetColumn(entry)), Text(SizeColumn(entry))};
}

void EntryListModel::Reset()
{
    // Nothing happens between the two calls because the rows live in the editor. The pair makes
    // attached views read everything again, and selection models drop their selection and current
    // row.
    beginResetModel();
    endResetModel();
}

void ViewSelection::Clear()
{
    QScopedValueRollback<bool> program(changing_, true);
    // clear() drops the current row too, whereas DeselectAll() keeps it.
    model_.clear();
}

void ViewSelection::Select(int row)
{
    QScopedValueRollback<bool> program(changing_, true);
    model_.select(Index(row), QItemSelectionModel::Select);
}

std::vector<std::pair<int, int>> ViewSelection::SelectedRuns() const
{
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : model_.selection())
        if (range.isValid())
            runs.emplace_back(range.top(), range.bottom());
    // Ranges come in the order they were selected. Choosing rows 7 to 9 and then row 2 gives
    // (2,2), (7,9) after sorting.
    std::sort(runs.begin(), runs.end());
    return runs;
}

int ViewSelection::SelectedCount() const
{
    int count = 0;
    // Both ends are included: (2,2) and (7,9) count 1 + 3 = 4 rows.
    for (const auto& [first, last] : SelectedRuns())
        count += last - first + 1;
    return count;
}

std::vector<int> ViewSelection::SelectedRows() const
{
    std::vector<int> rows;
    for (const auto& [first, last] : SelectedRuns())
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
    return rows;
}

void ViewSelection::SelectAll(int rows)
{
    QScopedValueRollback<bool> program(changing_, true);
    // An empty list has no last row to build a range from.
    if (rows == 0)
        model_.clearSelection();
    else
        model_.select(QItemSelection(Index(0), Index(rows - 1)), QItemSelectionModel::ClearAndSelect);
}

void ViewSelection::DeselectAll()
{
    QScopedValueRollback<bool> program(changing_, true);
    model_.clearSelection();
}

int ViewSelection::Current() const
{
    QModelIndex current = model_.currentIndex();
    // Gives 0 when there is no current row, even in an empty list.
    return current.isValid() ? current.row() : 0;
}

void ViewSelection::SetCurrent(int row)
{
    QScopedValueRollback<bool> program(changing_, true);
    // NoUpdate moves the current row and leaves the selection as it is.
    model_.setCurrentIndex(Index(row), QItemSelectionModel::NoUpdate);
}

void EntryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast holds only while the view uses an EntryListModel directly, with no proxy between
    // them.
    RowColumns columns = static_cast<const EntryListModel*>(index.model())->Columns(index.row());
    bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    QRect rect = option.rect;
    // drawText takes the baseline as its y position, so the font's ascent is added to the row's
    // top.
    int baseline = rect.top() + 1 + option.fontMetrics.ascent();
    painter->setFont(Bold(option.font));
    painter->drawText(rect.left() + NameX, baseline, ShownName(columns.name, option.font));
    painter->setFont(option.font);
    painter->drawText(rect.left() + OffsetX, baseline, ShownOffset(columns.offset, option.font));
    painter->drawText(rect.left() + SizeX, baseline, columns.size);
    if (option.state & QStyle::State_HasFocus) {
        QPen pen(painter->pen().color(), 1, Qt::DotLine);
        painter->setPen(pen);
        // An outline drawn with a one-pixel pen extends one pixel past its rectangle, so it is
        // shrunk to stay inside the row.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QString EntryRowDelegate::ShownName(const QString& name, const QFont& font)
{
    // Measured in bold because paint() draws the name in bold; the regular font would let long
    // names run too far.
    return Elided(name, Bold(font), OffsetX - NameX - ColumnGap);
}

QString EntryRowDelegate::ShownOffset(const QString& offset, const QFont& font)
{
    return Elided(offset, font, SizeX - OffsetX - ColumnGap);
}

bool EntryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    RowColumns columns = static_cast<const EntryListModel*>(index.model())->Columns(index.row());
    int x = event->pos().x() - option.rect.left();
    // A tooltip appears only over a text that was shortened, found by comparing the shown text
    // with the full one.
    if (x < OffsetX && ShownName(columns.name, option.font) != columns.name)
        QToolTip::showText(event->globalPos(), columns.name, view);
    else if (x >= OffsetX && x < SizeX && ShownOffset(columns.offset, option.font) != columns.offset)
        QToolTip::showText(event->globalPos(), columns.offset, view);
    else
        QToolTip::hideText();
    return true;
}

QSize EntryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list gives each row the width of its viewport, whatever room the
    // vertical bar takes, so no horizontal bar ever appears.
    return {1, RowHeight};
}

EntryListView::EntryListView(QWidget* parent) : QListView(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void EntryListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The press never reaches QListView, so a right click leaves the selection unchanged.
        event->accept();  // the pop-up menu comes with the context-menu event
        return;
    }
    QListView::mousePressEvent(event);
}

void EntryListView::keyPressEvent(QKeyEvent* event)
{
    // Qt's own copy would take the current row's internal text.
    if (event->matches(QKeySequence::Copy)) {
        if (copySelection)
            copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void EntryListView::startDrag(Qt::DropActions)
{
    QMimeData* data = dragData ? dragData() : nullptr;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    Qt::DropAction action = drag->exec(Qt::CopyAction);
    if (dragEnded)
        dragEnded(action != Qt::IgnoreAction);
}

}  // namespace dunvik
