/*
 * Answers the Use section's record table by passing each request on to the section controller, the
 * section's state or the database document, which it holds by reference and so must not outlive.
 * Saves, selection, deletes and the row menu go through the section; calculations, image paths and
 * column settings go to the document; sort titles and shown passwords go to the state.
 * writeRecordStep applies an undo step only when the record is the one the user is on.
 */
#include "UseTableDelegate.h"

#include "DatabaseDocument.h"
#include "UseCardForm.h"
#include "UseSectionAreas.h"
#include "UseSectionController.h"
#include "UseSectionState.h"

#include "Alert.h"
#include "FileFailure.h"

#include <QMenu>

#include <algorithm>

UseTableDelegate::UseTableDelegate(UseSectionController& section, UseSectionState& state,
                                   DatabaseDocument& document)
    : section_(section), state_(state), document_(document)
{
}

bool UseTableDelegate::listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                                          const RecordValues& values)
{
    return section_.saveRecordEdit(recordId, fieldIds, values);
}

bool UseTableDelegate::listViewShouldRebuildCalculationFields(qint64 fieldId)
{
    return document_.store().calculations().shouldRebuildCalculationFields(fieldId);
}

QString UseTableDelegate::listViewCalcExpression(const Formula& formula,
                                                 const QHash<QString, QString>& values)
{
    return CalculationStore::calcExpression(formula, values);
}

QString UseTableDelegate::listViewImagePath(qint64 imageId)
{
    return document_.store().imagePath(imageId);
}

bool UseTableDelegate::canCleanUndoRedo()
{
    return section_.tableMayEndHistory();
}

bool UseTableDelegate::askPasswordForCopyShow()
{
    return section_.cardForm().askPasswordForCopyShow();
}

// The state takes the field's sort title before the section sorts. The order is passed as 0 for
// ascending and 1 for descending.
void UseTableDelegate::listViewSortingChanged(qint64 fieldId, bool ascending)
{
    state_.takeSortTitle(fieldId);
    section_.sortBy({fieldId, ascending ? 0 : 1});
}

void UseTableDelegate::listViewColumnWidth(qint64 fieldId, int width)
{
    // Called on every step of a drag: an alert would stop the drag, the log says it.
    if (!document_.setColumnWidth(fieldId, width))
        qWarning("The width of a column could not be saved");
}

// The failure record is cleared first, so the alert's cause comes from this save alone.
void UseTableDelegate::listViewColumnHidden(qint64 fieldId, bool hidden)
{
    FileFailure::clear();
    if (!document_.setColumnHidden(fieldId, hidden))
        Alert::error(FileFailure::withCause(UseSectionController::tr("Error saving data")),
                     section_.hostWindow());
}

// The form is redrawn only when the state really changed and the form shows this same record.
void UseTableDelegate::listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown)
{
    UseCardForm& form = section_.cardForm();
    if (state_.setPasswordShown(recordId, fieldId, shown) && form.shownRecordId() == recordId)
        form.showRecord(recordId);
}

void UseTableDelegate::listViewSelectRows(const RowSelection& rows)
{
    section_.selectRowsFromTable(rows);
}

// When the table's rows differ from the section's selection, they are selected first, so
// deleteRecords acts on the rows the table named.
void UseTableDelegate::listViewDeleteRecords(const RowSelection& rows)
{
    if (rows != section_.selectedRows())
        section_.selectRowsFromTable(rows);
    section_.deleteRecords();
}

// A pending edit is committed before the menu is built. The previous menu is deleted; if it is
// already gone, the QPointer is null and the delete does nothing.
QMenu* UseTableDelegate::listViewMenuForRow(int row)
{
    section_.commitPendingEdit();
    delete rowMenu_;
    rowMenu_ = section_.areas().recordMenu(row);
    return rowMenu_;
}

QString UseTableDelegate::listViewDatabaseName()
{
    return state_.databaseName();
}

bool UseTableDelegate::writeRecordStep(qint64 recordId,
                                       const QList<QPair<qint64, QVariant>>& fieldValues)
{
    // Only into the record the user is on: the one the form shows, or a selected row.
    const bool tableShown = section_.isTableViewShown();
    const RecordList selected = tableShown ? section_.selectedRecords() : RecordList();
    const bool onRecord =
        tableShown ? std::any_of(selected.begin(), selected.end(),
                                 [recordId](const RecordPtr& r) { return r->recId == recordId; })
                   : section_.cardForm().shownRecordId() == recordId;
    // Negative IDs are refused, as is a record that is not selected in the table or not shown in
    // the form.
    if (!onRecord || recordId < 0)
        return false;
    const auto [ids, values] = state_.recordStepValues(fieldValues);
    // If the step leaves no field values, nothing is saved and the result is false.
    return !ids.isEmpty() && section_.saveRecordEdit(recordId, ids, values);
}
