#include "TableViewClickManager.h"

#include "FieldType.h"
#include "RecordTableModel.h"

#include <QApplication>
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
    switch (fieldTypeTraits(type).editor) {
    case FieldEditorKind::TextLine:
    case FieldEditorKind::LargeText:
    case FieldEditorKind::Number:
    case FieldEditorKind::Calculation:
    case FieldEditorKind::Contact:
    case FieldEditorKind::Password:
        return CellGeometry::hitText(type, frame, point,
                                     !index.data(Qt::DisplayRole).toString().isEmpty());
    case FieldEditorKind::Date:
        return CellGeometry::hitDate(frame, point,
                                     index.data(RecordTableModel::ShowsNowRole).toBool(),
                                     !index.data(Qt::DisplayRole).toString().isEmpty());
    case FieldEditorKind::Picture:
        return frame.adjusted(2, 2, -2, -2).contains(point) ? Hit::Content : Hit::None;
    case FieldEditorKind::Choice:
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
    if (state() != EditingState && selectionModel()->isRowSelected(index.row(), QModelIndex())) {
        pending_ = PendingClick{index, hit, event->position().toPoint(),
                                event->globalPosition().toPoint()};
        return;
    }
    handOnClick(index, hit, event->globalPosition().toPoint());
}

void TableViewClickManager::handOnClick(const QModelIndex& index, CellGeometry::Hit hit,
                                        const QPoint& globalPosition)
{
    selectRow(index.row());
    setCurrentIndex(index);
    emit cellClicked(index.row(), index.column(), hit, visualRect(index), globalPosition);
}

void TableViewClickManager::mouseMoveEvent(QMouseEvent* event)
{
    if (!pending_) {
        TableViewDeleteKey::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - pending_->position).manhattanLength() <
        QApplication::startDragDistance())
        return;
    pending_.reset();
    if (event->buttons() & Qt::LeftButton)
        startDrag(model()->supportedDragActions());
}

void TableViewClickManager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pending_) {
        TableViewDeleteKey::mouseReleaseEvent(event);
        return;
    }
    const PendingClick click = *pending_;
    pending_.reset();
    if (click.index.isValid())
        handOnClick(click.index, click.hit, click.globalPosition);
}

int TableViewClickManager::editorRow(const QWidget* editor) const
{
    // Rows put in or taken out while the editor was open moved its record, and a committed
    // value may have moved it too (a new sort key): its record tells its row.
    const int row = editor->property("cellRow").toInt();
    const QVariant recordId = editor->property("cellRecordId");
    const auto* records = qobject_cast<const RecordTableModel*>(model());
    if (!records || !recordId.isValid())
        return row;
    if (const RecordPtr at = records->recordAt(row); at && at->recId == recordId.toLongLong())
        return row;
    for (int r = 0; r < records->rowCount(); ++r)
        if (const RecordPtr record = records->recordAt(r);
            record && record->recId == recordId.toLongLong())
            return r;
    return -1; // the record left the list (a search or a smart group it no longer matches)
}

void TableViewClickManager::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const int row = editorRow(editor);
    const int column = editor->property("cellColumn").toInt();
    // The view keeps the editor on its cell as rows come and go, but not when a saved value
    // moved the record to another row of a list as long as before.
    const int cellRow = editor->property("cellRow").toInt();
    if (indexWidget(model()->index(row, column)) == editor ||
        indexWidget(model()->index(cellRow, column)) == editor) {
        TableViewDeleteKey::closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        // The rows were reset while the value was committed: the editor is no longer ours.
        editor->removeEventFilter(itemDelegate());
        editor->hide();
        editor->deleteLater();
    }
    if (row < 0 || (hint != QAbstractItemDelegate::EditNextItem &&
                    hint != QAbstractItemDelegate::EditPreviousItem))
        return;
    // Tab goes on in the record's row, never in the row that now holds another record.
    emit tabFromEditor(row, column, hint == QAbstractItemDelegate::EditPreviousItem);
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
