#include "entry_list_model.h"

#include "archive/text.h"
#include "platform/cp1252.h"

#include <QPainter>

namespace dunvik {

int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.Count(); }

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.Count())
        return {};
    return QString::fromStdString(Cp1252ToUtf8(rows_.Row(index.row())));
}

void EntryListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void EntryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QString row = index.data(Qt::DisplayRole).toString();
    std::string text = row.toStdString();
    bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    QRect rect = option.rect;
    int baseline = rect.top() + 1 + option.fontMetrics.ascent();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->drawText(rect.left() + NameX, baseline, QString::fromStdString(std::string(TextBetween(text, '%', '?'))));
    painter->setFont(option.font);
    painter->drawText(rect.left() + OffsetX, baseline, QString::fromStdString(std::string(TextBetween(text, '?', '/'))));
    painter->drawText(rect.left() + SizeX, baseline, QString::fromStdString(std::string(TextAfter(text, '/'))));
    if (option.state & QStyle::State_HasFocus) {
        QPen pen(painter->pen().color(), 1, Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize EntryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), RowHeight};
}

}  // namespace dunvik
