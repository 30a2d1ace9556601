#include "TableViewClickManager.h"

#include "FieldType.h"
#include "RecordTableModel.h"

#include <QHeaderView>
#include <QMouseEvent>

TableViewClickManager::TableViewClickManager(QWidget* parent) : TableViewDeleteKey(parent)
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(CellGeometry::kRowHeight);
    verticalHeader()->hide();
    horizontalHeader()->setFixedHeight(24);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
    setShowGrid(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

CellGeometry::Hit TableViewClickManager::hitTest(const QModelIndex& index,
                                                 const QPointF& point) const
{
    using CellGeometry::Hit;
    if (!index.isValid())
        return Hit::None;
    const QRectF frame(visualRect(index));
    const auto type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    const QVariant stored = index.data(RecordTableModel::StoredValueRole);
    switch (type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
    case FieldType::Number:
    case FieldType::Calculation:
    case FieldType::Phone:
    case FieldType::Email:
    case FieldType::Link:
    case FieldType::Password:
        return CellGeometry::hitText(type, frame, point,
                                     !index.data(Qt::DisplayRole).toString().isEmpty());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return CellGeometry::hitDate(frame, point,
                                     index.data(RecordTableModel::ShowsNowRole).toBool(),
                                     !index.data(Qt::DisplayRole).toString().isEmpty());
    case FieldType::Image:
        return frame.adjusted(2, 2, -2, -2).contains(point) ? Hit::Content : Hit::None;
    case FieldType::Choose:
        return Hit::Content; // the pop-up opens over the whole cell
    default:
        return Hit::None; // a check box tracks the click itself
    }
}

void TableViewClickManager::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton ||
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        TableViewDeleteKey::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return; // below the rows or beside the columns: nothing to do
    const CellGeometry::Hit hit = hitTest(index, event->position());
    if (hit == CellGeometry::Hit::None) {
        TableViewDeleteKey::mousePressEvent(event);
        return;
    }
    selectRow(index.row());
    setCurrentIndex(index);
    emit cellClicked(index.row(), index.column(), hit, visualRect(index),
                     event->globalPosition().toPoint());
}

void TableViewClickManager::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QVariant row = editor->property("cellRow");
    const QVariant column = editor->property("cellColumn");
    if (indexWidget(model()->index(row.toInt(), column.toInt())) == editor) {
        TableViewDeleteKey::closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        // The rows were reset while the value was committed: the editor is no longer ours.
        editor->removeEventFilter(itemDelegate());
        editor->hide();
        editor->deleteLater();
    }
    if (hint != QAbstractItemDelegate::EditNextItem &&
        hint != QAbstractItemDelegate::EditPreviousItem)
        return;
    // The value committed may have moved its record (a new sort key): Tab goes on in the
    // record's row, never in the row that now holds another record.
    int tabRow = row.toInt();
    const QVariant recordId = editor->property("cellRecordId");
    if (const auto* records = qobject_cast<const RecordTableModel*>(model());
        records && recordId.isValid()) {
        for (int r = 0; r < records->rowCount(); ++r)
            if (const RecordPtr record = records->recordAt(r);
                record && record->recId == recordId.toLongLong()) {
                tabRow = r;
                break;
            }
    }
    emit tabFromEditor(tabRow, column.toInt(), hint == QAbstractItemDelegate::EditPreviousItem);
}

void TableViewClickManager::endEdit()
{
    if (state() != EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

#include "moc_TableViewClickManager.cpp"
