/*
 * The record list screen: a RecordTableModel fed by the delegate, shown in a TableViewClickManager
 * with a RecordCellDelegate, a columns menu on the header and RecordTableCellActions for buttons,
 * dates and pictures. Model resets and row changes set rebuilding_ so that selection changes
 * during them are not reported, and a reset brings the same selected rows back. Clicks, Tab,
 * Delete and right clicks from the view become cell edits, cell actions or calls on the delegate,
 * and selection changes go to the delegate unless the delegate made them itself. Row heights are
 * fitted only for rows in view, and printing uses the widths the header shows.
 */
#include "UseRecordListViewController.h"

#include "PrintPages.h"
#include "Printing.h"

#include "Alert.h"
#include "FieldType.h"
#include "ModalChild.h"
#include "RecordCellDelegate.h"
#include "RecordEditCommand.h"
#include "RecordListDelegate.h"
#include "RecordTableCellActions.h"
#include "RecordTablePrintPreferences.h"
#include "RecordTableTabOrder.h"
#include "RowRanges.h"
#include "TableViewClickManager.h"
#include "UndoHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The header's sort arrow points up for ascending, as the toolbar's sort button does, whatever
// the platform style's own reading of the order (Linux styles point down for ascending).
class HeaderArrowStyle : public QProxyStyle {
public:
    // Only the header's sort arrow is drawn differently; every other element and every other
    // widget goes to the base style.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* header = qobject_cast<const QHeaderView*>(widget);
        if (element != PE_IndicatorHeaderArrow || !header) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOption arrow(*option);
        // The arrow is drawn without the sunken state, so a pressed header section does not change
        // its look.
        arrow.state &= ~State_Sunken;
        QProxyStyle::drawPrimitive(header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? PE_IndicatorArrowUp
                                       : PE_IndicatorArrowDown,
                                   &arrow, painter, widget);
    }
};

} // namespace

UseRecordListViewController::UseRecordListViewController(RecordListDelegate* delegate,
                                                         QWidget* parentWidget)
    : delegate_(delegate)
{
    // The model is a child of the controller and goes with it.
    model_ = new RecordTableModel(delegate, this);
    // The table belongs to parentWidget, not to the controller; the destructor decides whether to
    // delete it.
    table_ = new TableViewClickManager(parentWidget);
    cells_ = new RecordCellDelegate(table_);
    table_->setModel(model_);
    table_->setItemDelegate(cells_);
    columnsMenu_ = new QMenu(tr("Columns"), table_);
    cellActions_ = new RecordTableCellActions(model_, table_, delegate, this);

    QHeaderView* header = table_->horizontalHeader();
    auto* arrowStyle = new HeaderArrowStyle;
    // QWidget::setStyle does not take ownership, so the header as parent deletes the style with
    // it.
    arrowStyle->setParent(header);
    header->setStyle(arrowStyle);
    header->setSectionsClickable(true);
    // Rows are selected, never columns. The column headers get a selection of their own, never
    // filled: with the table's, each header would ask at each paint whether every row of its
    // column is selected, one row at a time (a tenth of a second a paint at a million rows).
    header->setSelectionModel(new QItemSelectionModel(model_, header));
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this,
            &UseRecordListViewController::headerClicked);
    connect(header, &QHeaderView::sectionResized, this,
            &UseRecordListViewController::columnResized);
    // An empty columns menu is not shown at all.
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](QPoint at) {
        if (!columnsMenu_->isEmpty())
            columnsMenu_->popup(header->mapToGlobal(at));
    });

    connect(table_, &TableViewClickManager::cellClicked, this,
            &UseRecordListViewController::cellClicked);
    connect(table_, &TableViewClickManager::tabFromEditor, this,
            [this](int row, int column, bool backwards) {
                // Tab from an open editor goes on in the row the view found for the editor's
                // record.
                if (backwards)
                    editPrevColumn(column, row);
                else
                    editNextColumn(column, row);
            });
    connect(table_, &TableViewDeleteKey::tableDeleteKey, this,
            &UseRecordListViewController::deleteKey);
    connect(table_, &TableViewDeleteKey::tableTabKey, this, &UseRecordListViewController::tabKey);
    connect(table_, &TableViewDeleteKey::rightMouseWithEvent, this,
            [this](TableViewDeleteKey*, const QPoint& at, int row) { rightClick(at, row); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UseRecordListViewController::selectionChanged);

    // A record list of another length resets the model: the selection and
    // the column widths come back afterwards.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The selection is read before the reset, because the reset empties it.
        keptSelection_ = selectedRows();
        keptCurrentColumn_ = table_->currentIndex().column();
        // While rebuilding_ is set, selectionChanged reports nothing, so the brief empty selection
        // does not reach the delegate.
        rebuilding_ = true;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        // The same row numbers are selected again across all columns, whatever records they now
        // hold.
        table_->selectionModel()->select(
            RowRanges::selection(*model_, keptSelection_, 0, model_->columnCount() - 1),
            QItemSelectionModel::ClearAndSelect);
        // The current cell comes back on the first kept row only if that row still exists; a
        // column of -1, from no current cell, becomes 0.
        if (!keptSelection_.isEmpty() && keptSelection_.first() < model_->rowCount())
            table_->selectionModel()->setCurrentIndex(
                model_->index(keptSelection_.first(), std::max(0, keptCurrentColumn_)),
                QItemSelectionModel::NoUpdate);
        rebuilding_ = false;
        // lastSelection_ matches what is now selected, so the next selectionChanged does not take
        // the restored selection for a change and clear the undo history.
        lastSelection_ = selectedRows();
    });
    // Rows put in or taken out keep the selection and the current cell on their records; the
    // owner, who changed the rows, says what is selected afterwards.
    const auto rowsChanging = [this] { rebuilding_ = true; };
    const auto rowsChanged = [this] {
        rebuilding_ = false;
        lastSelection_ = selectedRows();
    };
    // A changed value can add or take away a row's picture, and so change the heights of the rows
    // in view.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { fitVisibleRows(); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, rowsChanging);
    connect(model_, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, rowsChanging);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    // Qt calls slots in the order they were connected, so rows are fitted after rebuilding_ is
    // cleared.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { fitVisibleRows(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { fitVisibleRows(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { fitVisibleRows(); });
    // Rows coming into view by a scroll or a taller window.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { fitVisibleRows(); });
    viewport_ = table_->viewport();
    // The viewport's resize events reach eventFilter, which fits the rows that came into view.
    viewport_->installEventFilter(this);
    // The columns' widths and the columns menu are set up for the model's first structure.
    reloadTableStructure();
}

UseRecordListViewController::~UseRecordListViewController()
{
    if (!table_)
        return;
    // A table with a parent is deleted by that parent later, so here it only lets go of the model
    // the controller owns; a table without one is deleted now.
    if (table_->parent())
        table_->setModel(nullptr); // the table outlives the model
    else
        delete table_;
}

QWidget* UseRecordListViewController::view() const
{
    return table_;
}

// --- Structure, records, columns -------------------------------------------------------------

void UseRecordListViewController::setDbStructure(const FieldStructure& structure)
{
    // An open editor is closed before its column can change or go away.
    endEditing();
    // The created and modified columns stay as they are shown now.
    model_->setStructure(structure, model_->showsCreatedModified());
    rebuildColumnsListMenu();
}

void UseRecordListViewController::setDbArray(const RecordList& records)
{
    model_->setRecords(records);
}

void UseRecordListViewController::setShowCreatedEditedDateFields(bool on)
{
    model_->setShowsCreatedModified(on);
}

void UseRecordListViewController::reloadTableStructure()
{
    applyColumnWidths();
    rebuildColumnsListMenu();
}

void UseRecordListViewController::applyColumnWidths()
{
    // rebuilding_ is restored rather than cleared, since this also runs inside a model reset that
    // set it; while set, columnResized does not store the widths set here.
    const bool was = rebuilding_;
    rebuilding_ = true;
    QHeaderView* header = table_->horizontalHeader();
    const QList<RecordListColumn>& columns = model_->columns();
    applyRowHeight();
    for (int c = 0; c < columns.size(); ++c) {
        header->setSectionResizeMode(c, columns[c].resizable ? QHeaderView::Interactive
                                                             : QHeaderView::Fixed);
        // A stored width below the column's minimum is raised to the minimum.
        header->resizeSection(c, std::max(columns[c].width, columns[c].minimumWidth));
    }
    // The columns may have moved, so the sort arrow is placed again on the sorted field's column.
    sortByChanged(sortField_, sortAscending_);
    rebuilding_ = was;
}

void UseRecordListViewController::applyRowHeight()
{
    QHeaderView* rows = table_->verticalHeader();
    const int line = CellGeometry::rowHeight(false, QFontMetricsF(table_->font()).lineSpacing());
    // The default row height follows the table font's line spacing and is set only when it
    // differs, which avoids a needless relayout.
    if (rows->defaultSectionSize() != line)
        rows->setDefaultSectionSize(line);
    fitVisibleRows();
}

bool UseRecordListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == viewport_)
        fitVisibleRows();
    return QObject::eventFilter(watched, event);
}

void UseRecordListViewController::fitVisibleRows()
{
    // A row is one line of text unless it shows a picture. Only the rows in view are looked
    // at, as they come into view: a long list is never measured as a whole.
    if (fittingRows_ || !table_ || table_->viewport()->height() <= 0)
        return;
    fittingRows_ = true;
    QHeaderView* rows = table_->verticalHeader();
    const int line = rows->defaultSectionSize();
    // A row made taller pushes others out of view and a shorter one pulls more in.
    for (int pass = 0; pass < 8; ++pass) {
        const int first = rows->logicalIndexAt(0);
        if (first < 0)
            break;
        // Below the last row logicalIndexAt gives -1, so the model's last row ends the range.
        int last = rows->logicalIndexAt(table_->viewport()->height() - 1);
        if (last < 0)
            last = model_->rowCount() - 1;
        bool changed = false;
        for (int row = first; row <= last; ++row) {
            // A row that shows a picture gets CellGeometry::kRowHeight, any other the one-line
            // height.
            const int wanted = model_->rowShowsPicture(row) ? CellGeometry::kRowHeight : line;
            if (rows->sectionSize(row) != wanted) {
                rows->resizeSection(row, wanted);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    fittingRows_ = false;
}

void UseRecordListViewController::rebuildColumnsListMenu()
{
    columnsMenu_->clear();
    for (const RecordListColumns::MenuEntry& entry :
         RecordListColumns::columnsMenu(model_->structure())) {
        QAction* action = columnsMenu_->addAction(entry.title);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        action->setData(entry.fieldId);
        // The field id is kept in the lambda, so a menu rebuilt later does not change what an
        // older action hides.
        connect(action, &QAction::triggered, this, [this, id = entry.fieldId](bool shown) {
            endEditing();
            // The delegate stores the hidden state before the model drops or adds the column.
            delegate_->listViewColumnHidden(id, !shown);
            model_->setColumnHidden(id, !shown);
        });
    }
}

void UseRecordListViewController::sortByChanged(qint64 fieldId, bool ascending)
{
    sortField_ = fieldId;
    sortAscending_ = ascending;
    // With no sortable column for the field, section stays -1 and the sort arrow is hidden.
    int section = -1;
    for (int c = 0; c < model_->columns().size(); ++c)
        if (model_->columns()[c].fieldId == fieldId && model_->columns()[c].sortable)
            section = c;
    QHeaderView* header = table_->horizontalHeader();
    header->setSortIndicatorShown(section >= 0);
    header->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void UseRecordListViewController::headerClicked(int section)
{
    endEditing();
    // QList::value gives a default column for a section out of range, so reading it before the
    // range check is well defined.
    const RecordListColumn column = model_->columns().value(section);
    if (section < 0 || section >= model_->columns().size() || !column.sortable ||
        column.fieldId == RecordListColumn::kPlaceholder) {
        sortByChanged(sortField_, sortAscending_); // the header's own flip is undone
        return;
    }
    // The first click on a column sorts ascending; the next ones flip the order.
    const bool ascending = column.fieldId == sortField_ ? !sortAscending_ : true;
    // Example: sorted ascending by field 7, a click on field 7 gives descending; a click on field
    // 9 gives ascending.
    sortByChanged(column.fieldId, ascending);
    delegate_->listViewSortingChanged(column.fieldId, ascending);
}

void UseRecordListViewController::columnResized(int section, int, int newWidth)
{
    // Widths set by code during a rebuild or while printing are not stored, and a section beyond
    // the model's columns is ignored.
    if (rebuilding_ || printing_ || section >= model_->columns().size())
        return;
    const RecordListColumn& column = model_->columns().at(section);
    if (newWidth < column.minimumWidth) {
        // Resizing back calls this again: a drag to 30 with a minimum of 50 sets 50, and that
        // second call stores 50.
        table_->horizontalHeader()->resizeSection(section, column.minimumWidth);
        return;
    }
    // Only field columns have a width stored in the model and the delegate.
    if (!column.isField())
        return;
    model_->setColumnWidth(column.fieldId, newWidth);
    delegate_->listViewColumnWidth(column.fieldId, newWidth);
}

// --- Selection, keys, right click ------------------------------------------------------------

RowSelection UseRecordListViewController::selectedRows() const
{
    return RowRanges::rows(table_->selectionModel()->selection());
}

void UseRecordListViewController::selectRowIndexes(const RowSelection& rows)
{
    endEditing();
    const RowSelection wanted = rows.within(model_->rowCount());
    // An unchanged selection is not sent again, so the delegate hears nothing and the undo history
    // stays.
    if (wanted == selectedRows()) {
        // The current cell follows the selection: a row taken out may have left it elsewhere.
        const QModelIndex current = table_->currentIndex();
        if (!wanted.isEmpty() && !wanted.contains(current.row()))
            table_->selectionModel()->setCurrentIndex(
                model_->index(wanted.first(), std::max(0, current.column())),
                QItemSelectionModel::NoUpdate);
        return;
    }
    // The delegate asked for this selection, so the selectionChanged it causes is not reported
    // back; selectionChanged sets the flag again.
    notifySelectionChanged_ = false;
    table_->selectionModel()->select(
        RowRanges::selection(*model_, wanted, 0, model_->columnCount() - 1),
        QItemSelectionModel::ClearAndSelect);
    if (!wanted.isEmpty()) {
        // The current cell moves to the first selected row's first column without changing the
        // selection.
        table_->selectionModel()->setCurrentIndex(model_->index(wanted.first(), 0),
                                                  QItemSelectionModel::NoUpdate);
        table_->scrollTo(model_->index(wanted.first(), 0));
    }
}

void UseRecordListViewController::selectionChanged()
{
    // Changes made while rows are rebuilt are neither reported nor clear the undo history.
    if (rebuilding_)
        return;
    const RowSelection rows = selectedRows();
    if (notifySelectionChanged_)
        delegate_->listViewSelectRows(rows);
    else
        notifySelectionChanged_ = true;
    // The undo history ends only when the selected rows really differ from the last ones seen.
    if (rows != lastSelection_) {
        lastSelection_ = rows;
        cleanUndoRedoArrays();
    }
}

void UseRecordListViewController::selectRowQuietly(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    table_->selectRow(row);
    table_->scrollTo(model_->index(row, 0));
}

void UseRecordListViewController::deleteKey()
{
    const RowSelection rows = selectedRows();
    if (!rows.isEmpty())
        delegate_->listViewDeleteRecords(rows);
}

void UseRecordListViewController::tabKey()
{
    const RowSelection rows = selectedRows();
    // Tab selects the row after the last selected one, and wraps: with 5 rows and row 4 selected
    // it goes to row 0, and with none selected -1 + 1 gives row 0.
    const int row = rows.isEmpty() ? -1 : rows.last();
    selectRowQuietly(row + 1 < model_->rowCount() ? row + 1 : 0);
}

void UseRecordListViewController::rightClick(const QPoint& globalPosition, int row)
{
    // An empty list shows no menu.
    if (model_->rowCount() == 0)
        return;
    // Below the last row the index names no row: the selection stays as it is.
    const bool existing = row >= 0 && row < model_->rowCount();
    // A right click on a row outside the selection selects that row alone; on a selected row, the
    // whole selection stays for the menu.
    if (existing && !selectedRows().contains(row)) {
        endEditing();
        table_->selectRow(row);
    }
    // The delegate builds the menu; -1 asks for the menu of no row.
    RecordTableCellActions::runMenu(delegate_->listViewMenuForRow(existing ? row : -1),
                                    globalPosition);
}

// --- Undo ------------------------------------------------------------------------------------

bool UseRecordListViewController::hasChangesToSave()
{
    // The open edit is committed here, so nothing is left unsaved.
    endEditing();
    return false; // every commit is written at once
}

void UseRecordListViewController::cleanUndoRedoArrays()
{
    QUndoStack* stack = model_->undoStack();
    // Nothing happens when there is no stack, nothing on it, or the delegate wants the history
    // kept.
    if (!stack || stack->count() == 0 || !delegate_->canCleanUndoRedo())
        return;
    UndoHistory::clear(stack);
    emit undoHistoryEnded();
}

// --- In-cell editing and Tab -----------------------------------------------------------------

void UseRecordListViewController::endEditing()
{
    table_->endEdit();
}

void UseRecordListViewController::startEdit(int row, int column)
{
    endEditing();
    // Only editable field columns open an editor; a row past the end is ignored.
    if (!model_->fieldOfColumn(column) || !model_->columns().at(column).editable ||
        row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, column);
    // The current index moves to the cell without changing the selected rows, so the view edits
    // that cell.
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    table_->edit(index);
    // A choice cell's combo box opens its pop-up at once, so one click picks a value.
    if (auto* popUp = qobject_cast<QComboBox*>(table_->indexWidget(index)))
        popUp->showPopup();
}

void UseRecordListViewController::moveToCell(int row, int column)
{
    const QModelIndex index = model_->index(row, column);
    table_->scrollTo(index);
    // Picture columns have no editor: the image menu opens at the cell's top-left corner, in
    // global coordinates.
    if (model_->columns().at(column).fieldType == FieldType::Image)
        cellActions_->imageMenu(
            row, column, table_->viewport()->mapToGlobal(table_->visualRect(index).topLeft()));
    else
        startEdit(row, column);
}

int UseRecordListViewController::rowAfterEndingEdit(int row)
{
    // Ending the edit saves it, and a save of the sort field moves the record: the move goes
    // on in the record's new row, never in the row that now holds another record.
    const RecordPtr record = model_->recordAt(row);
    endEditing();
    // The same record pointer still in the row means it did not move; otherwise it is looked for
    // by its record id.
    if (!record || model_->recordAt(row) == record)
        return row;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (const RecordPtr at = model_->recordAt(r); at && at->recId == record->recId)
            return r;
    return -1; // the saved value took the record out of the list
}

void UseRecordListViewController::editNextColumn(int column, int row)
{
    row = rowAfterEndingEdit(row);
    // A record that left the list ends the Tab there.
    if (row >= 0 && row < model_->rowCount())
        moveTo(RecordTableTabOrder(model_->columns(), model_->structure())
                   .next(row, column, model_->rowCount()));
}

void UseRecordListViewController::editPrevColumn(int column, int row)
{
    row = rowAfterEndingEdit(row);
    if (row >= 0 && row < model_->rowCount())
        moveTo(RecordTableTabOrder(model_->columns(), model_->structure()).previous(row, column));
}

void UseRecordListViewController::moveTo(const RecordTableTabOrder::Target& target)
{
    // A target with no column selects its row instead of opening a cell.
    if (target.column >= 0)
        moveToCell(target.row, target.column);
    else
        selectRowQuietly(target.row);
}

void UseRecordListViewController::editFirstSelectedRowField()
{
    const RowSelection rows = selectedRows();
    // Column -1 makes the tab order start before the first column of the first selected row.
    if (!rows.isEmpty())
        editNextColumn(-1, rows.first());
}

// --- Cell actions ----------------------------------------------------------------------------

void UseRecordListViewController::cellClicked(int row, int column, CellGeometry::Hit hit,
                                              const QRect& frame, const QPoint& globalPosition)
{
    using CellGeometry::Hit;
    // A click reported for a column the model no longer has is ignored.
    if (column < 0 || column >= model_->columns().size())
        return;
    const FieldType type = model_->columns().at(column).fieldType;
    if (type == FieldType::Image) {
        cellActions_->imageMenu(row, column, globalPosition);
    } else if (isMomentType(type)) {
        if (hit == Hit::Clear)
            cellActions_->clearDate(row, column);
        else if (hit == Hit::Now)
            cellActions_->nowDate(row, column);
        else
            startEdit(row, column);
    } else if (hit == Hit::Button) {
        // The cell's frame goes along, so the button's action can be placed at the cell.
        cellActions_->cellButton(row, column, frame, globalPosition);
    } else {
        startEdit(row, column);
    }
}

// --- Printing --------------------------------------------------------------------------------

QList<int> UseRecordListViewController::columnWidths() const
{
    QList<int> widths;
    // Printing uses the widths the header shows now, including widths the user dragged.
    for (int c = 0; c < model_->columnCount(); ++c)
        widths.append(table_->horizontalHeader()->sectionSize(c));
    return widths;
}

bool UseRecordListViewController::writePdf(const QString& path, RecordTablePrinter::Options options)
{
    endEditing();
    options.includePageNumber = false; // a PDF for mail never has page numbers
    // printing_ keeps columnResized from storing any width the printer sets while it lays out the
    // columns.
    printing_ = true;
    const bool ok =
        RecordTablePrinter::writePdf(path, *model_, *delegate_, columnWidths(), options);
    printing_ = false;
    return ok;
}

bool UseRecordListViewController::printTo(QPrinter& printer,
                                          const RecordTablePrinter::Options& options)
{
    endEditing();
    printing_ = true;
    QPageLayout layout = printer.pageLayout();
    // Margins are given in points, the unit PrintPages::kMargin is set in.
    layout.setUnits(QPageLayout::Point);
    layout.setMargins(QMarginsF(PrintPages::kMargin, PrintPages::kMargin, PrintPages::kMargin,
                                PrintPages::kMargin));
    printer.setPageLayout(layout);
    const bool ok =
        RecordTablePrinter::print(printer, *model_, *delegate_, columnWidths(), options);
    printing_ = false;
    return ok;
}

void UseRecordListViewController::runPrintPanel()
{
    endEditing();
    QString missing;
    // When no printer can be made, missing holds the reason shown in the alert.
    const std::shared_ptr<QPrinter> printer =
        Printing::makePrinter(QPrinter::HighResolution, &missing);
    if (!printer) {
        Alert::run({tr("The table could not be printed."), missing}, table_->window());
        return;
    }
    const Printing::Module& print = *Printing::module();
    print.setDocName(*printer, delegate_->listViewDatabaseName());
    RecordTablePrinter::Options options = RecordTablePrintPreferences::read();
    // The window may close (a database closed from a queued call) while the dialog is up.
    const QPointer<UseRecordListViewController> self(this);
    auto* box = new QWidget;
    box->setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(box);
    // Each check box writes its option into options and into the stored preferences at once; the
    // captured reference to options holds only while this function runs, which the modal dialog
    // keeps it doing.
    const auto option = [&](const QString& title, bool RecordTablePrinter::Options::*member) {
        auto* check = new QCheckBox(title, box);
        check->setChecked(options.*member);
        connect(check, &QCheckBox::toggled, box, [&options, member](bool on) {
            options.*member = on;
            RecordTablePrintPreferences::write(options);
        });
        layout->addWidget(check);
    };
    option(tr("Fit to page width"), &RecordTablePrinter::Options::fitToPage);
    option(tr("Print images"), &RecordTablePrinter::Options::printImages);
    option(tr("Print full-size images"), &RecordTablePrinter::Options::fullSizeImages);
    option(tr("Include page number"), &RecordTablePrinter::Options::includePageNumber);
    layout->addStretch();
    const ModalChild<QDialog> dialog(print.makeDialog(printer.get(), table_->window(), {box}));
    // Nothing is printed when the dialog is cancelled, or when the controller or the dialog was
    // deleted while it was open.
    if (dialog->exec() != QDialog::Accepted || !self || !dialog)
        return;
    // The printer gets the options as the check boxes left them.
    if (!printTo(*printer, options))
        Alert::error(tr("The table could not be printed."), table_->window());
}

#include "moc_UseRecordListViewController.cpp"
