#pragma once
#include "archive/entry_list.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

class QMimeData;

namespace dunvik {

// The three columns a row draws, split from its text once.
struct RowColumns {
    QString name, offset, size;
};

// A view of the editor's rows for a list view: nothing is copied, each row is read when drawn.
class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EntryListModel(const EntryList& rows, QObject* parent = nullptr) : QAbstractListModel(parent), rows_(rows)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    RowColumns Columns(int row) const;
    void Reset();

private:
    const EntryList& rows_;
};

// Draws a row as three columns: the bold name, the offset and the size.
class EntryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int RowHeight = 16;
    static constexpr int NameX = 1;
    static constexpr int OffsetX = 175;
    static constexpr int SizeX = 250;
};

// The list: a right click leaves the selection as it is (the pop-up menu acts on it), and a drag
// of selected rows carries what `dragData` makes of them.
class EntryListView : public QListView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent);
    // The data of a drag of the selected rows; none refuses the drag.
    std::function<QMimeData*()> dragData;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

}  // namespace dunvik
