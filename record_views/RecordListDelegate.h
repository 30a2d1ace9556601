#pragma once

#include "CalculationToken.h"
#include "FieldValue.h"
#include "RowSelection.h"

#include <QHash>
#include <QList>
#include <QString>

class QMenu;

// What the record table asks of its owner, the Use section: writing a record's changes,
// calculations, picture paths, the access code, and keeping sort order and column widths.
class RecordListDelegate {
public:
    virtual ~RecordListDelegate() = default;

    // Writes the changes of one record; the owner then hands the table its new record list.
    virtual bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                                    const RecordValues& values) = 0;
    virtual bool listViewShouldRebuildCalculationFields(qint64 fieldId) = 0;
    virtual QString listViewCalcExpression(const Formula& formula,
                                           const QHash<QString, QString>& values) = 0;
    // The stored picture file of an image ID, from the store's own bundle.
    virtual QString listViewImagePath(qint64 imageId) = 0;
    // False while the owner is saving a change of the table (its reselection must not empty
    // the undo history).
    virtual bool canCleanUndoRedo() = 0;
    virtual bool askPasswordForCopyShow() = 0;
    virtual void listViewSortingChanged(qint64 fieldId, bool ascending) = 0;
    virtual void listViewColumnWidth(qint64 fieldId, int width) = 0;
    virtual void listViewColumnHidden(qint64 fieldId, bool hidden) = 0;
    virtual void listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown) = 0;

    // What the table widget (`UseRecordListViewController`) reports; owners that show only the
    // model may leave these out.
    // The rows the user selected (not the selections the owner makes itself).
    virtual void listViewSelectRows(const RowSelection& rows) { Q_UNUSED(rows); }
    // Delete pressed with these rows selected.
    virtual void listViewDeleteRecords(const RowSelection& rows) { Q_UNUSED(rows); }
    // The menu of a right click on the table; `row` is -1 below the last row. The table takes
    // the menu over (the owner may keep a guarded pointer to it); nullptr shows none.
    virtual QMenu* listViewMenuForRow(int row)
    {
        Q_UNUSED(row);
        return nullptr;
    }
    // The database's name, for the print job's title.
    virtual QString listViewDatabaseName() { return {}; }
};
