#pragma once

#include "CellGeometry.h"
#include "RecordTableCellActions.h"
#include "RecordTableModel.h"
#include "RecordTablePrinter.h"
#include "RecordTableTabOrder.h"
#include "RowSelection.h"
#include "TableViewClickManager.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QMenu;
class QPrinter;
class RecordCellDelegate;
class RecordListDelegate;

// The record table of the Use section: the table widget over a RecordTableModel, the sortable
// header with its Columns menu, column widths and visibility kept through the delegate, the
// in-cell editors, Tab and Shift-Tab from cell to cell (RecordTableTabOrder), the right click,
// Delete, and printing; the cell buttons' actions are RecordTableCellActions. The owner hands
// it the structure and the records and hears about everything through RecordListDelegate.
class UseRecordListViewController : public QObject {
    Q_OBJECT
public:
    explicit UseRecordListViewController(RecordListDelegate* delegate,
                                         QWidget* parentWidget = nullptr);
    ~UseRecordListViewController() override;

    TableViewClickManager* table() const { return table_; }
    QWidget* view() const;
    RecordTableModel* model() const { return model_; }

    // A new structure empties undo and redo and rebuilds the columns.
    void setDbStructure(const FieldStructure& structure);
    // A new record list; the selected rows stay selected where they still exist.
    void setDbArray(const RecordList& records);
    void setShowCreatedEditedDateFields(bool on);
    // The owner's sort field (-1 Created, -2 Modified, 0 none) and order: the header's arrow.
    void sortByChanged(qint64 fieldId, bool ascending);
    QMenu* columnsListMenu() const { return columnsMenu_; }

    // Selects exactly these rows (ending any cell edit) without reporting them back.
    void selectRowIndexes(const RowSelection& rows);
    RowSelection selectedRows() const;

    // Commits an open cell edit; true when edits are still being written.
    bool hasChangesToSave();
    // Ends the undo history of the table's edits when the delegate allows it.
    void cleanUndoRedoArrays();

    // Ends every in-cell edit, committing what was typed or picked.
    void endEditing();
    // The first editable cell of the selected record (after adding a record).
    void editFirstSelectedRowField();
    // Tab and Shift-Tab: the next (previous) editable cell of `row` after (before) `column`
    // (-1: from the start); past the last cell the next row is selected, or the first row
    // after the last; before the first the previous row, staying on the first.
    void editNextColumn(int column, int row);
    void editPrevColumn(int column, int row);

    // What a click on a cell does; the cell buttons' actions and menus are `cellActions()`.
    void cellClicked(int row, int column, CellGeometry::Hit hit, const QRect& frame,
                     const QPoint& globalPosition);
    RecordTableCellActions* cellActions() const { return cellActions_; }

    // Printing; the print panel starts from the options last chosen there
    // (RecordTablePrintPreferences). A PDF of the table for mail: never with page numbers.
    // True when the file was written.
    bool writePdf(const QString& path, RecordTablePrinter::Options options);
    bool printTo(QPrinter& printer, const RecordTablePrinter::Options& options);
    // The print panel with the table's options; they are remembered when changed.
    void runPrintPanel();

    // Tests answer the menus the table opens, the cells' and the header's alike.
    using MenuRunner = RecordTableCellActions::MenuRunner;
    static void setMenuRunner(MenuRunner runner)
    {
        RecordTableCellActions::setMenuRunner(std::move(runner));
    }

signals:
    // The table ended the undo history of its edits (the user moved to other rows).
    void undoHistoryEnded();

private:
    void reloadTableStructure();
    void applyColumnWidths();
    void rebuildColumnsListMenu();
    void applyRowHeight();
    void fitVisibleRows();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void headerClicked(int section);
    void columnResized(int section, int oldWidth, int newWidth);
    void selectionChanged();
    void rightClick(const QPoint& globalPosition, int row);
    void deleteKey();
    void tabKey();
    void startEdit(int row, int column);
    // Ends any edit; answers the row the record of `row` is in afterwards, -1 when the save
    // took it out of the list.
    int rowAfterEndingEdit(int row);
    void moveTo(const RecordTableTabOrder::Target& target);
    void moveToCell(int row, int column);
    void selectRowQuietly(int row);
    QList<int> columnWidths() const;

    RecordListDelegate* delegate_;
    RecordTableModel* model_;
    QPointer<TableViewClickManager> table_;
    // Watched for resizes. Kept apart from table_: the table's children get events while the
    // table is torn down, when reading table_ as a TableViewClickManager is undefined.
    QPointer<QWidget> viewport_;
    RecordCellDelegate* cells_;
    QMenu* columnsMenu_;
    RecordTableCellActions* cellActions_;
    qint64 sortField_ = 0;
    bool sortAscending_ = true;
    bool notifySelectionChanged_ = true;
    bool printing_ = false;
    bool rebuilding_ = false;
    bool fittingRows_ = false;
    RowSelection lastSelection_;
    RowSelection keptSelection_; // across a reload of the rows
    int keptCurrentColumn_ = -1;
};
