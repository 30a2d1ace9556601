#pragma once

#include "RecordEditCommand.h"
#include "RecordListDelegate.h"

#include <QPointer>

class DatabaseDocument;
class QMenu;
class UseSectionController;
class UseSectionState;

// What the Use section's record table asks of the section: its edits and the password shown as
// text written through the section's state, its columns and sorting kept with the database, its
// selection, deletes and right-click menu handed to the section. Also the target of both views'
// undo steps, which write only into the record the user is on, as the table's edits do.
class UseTableDelegate : public RecordListDelegate, public RecordEditTarget {
public:
    UseTableDelegate(UseSectionController& section, UseSectionState& state,
                     DatabaseDocument& document);

    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override;
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override;
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override;
    QString listViewImagePath(qint64 imageId) override;
    // The hidden table's selection follows the card list and ends no history.
    bool canCleanUndoRedo() override;
    bool askPasswordForCopyShow() override;
    void listViewSortingChanged(qint64 fieldId, bool ascending) override;
    void listViewColumnWidth(qint64 fieldId, int width) override;
    void listViewColumnHidden(qint64 fieldId, bool hidden) override;
    void listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown) override;
    void listViewSelectRows(const RowSelection& rows) override;
    void listViewDeleteRecords(const RowSelection& rows) override;
    QMenu* listViewMenuForRow(int row) override;
    // The database's name without the bundle's extension.
    QString listViewDatabaseName() override;

    bool writeRecordStep(qint64 recordId,
                         const QList<QPair<qint64, QVariant>>& fieldValues) override;

private:
    UseSectionController& section_;
    UseSectionState& state_;
    DatabaseDocument& document_;
    QPointer<QMenu> rowMenu_; // the right-click menu shown last
};
