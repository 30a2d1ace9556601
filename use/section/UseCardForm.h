#pragma once

#include "FieldsView.h"
#include "RecordFormController.h"

// The card-form half of the Use section: the record views' form controller with the section's
// undo rules. Every undo step names its record; the history ends whenever another record is
// shown, and a step of another record is dropped, never written into the one shown.
class UseCardForm : public RecordFormController {
    Q_OBJECT
public:
    UseCardForm(DatabaseDocument& document, FieldsView* view, QUndoStack* undoStack,
                std::function<bool(const QString&)> askAccessCode, QObject* parent = nullptr);

    // Shows a record (-1: none), emptying the undo lists when it is not the one shown.
    // `row`: where it stands in the record order, when known.
    void showListedRecord(qint64 recordId, qsizetype row = -1);
    // Ends the undo history; while an undo step runs, right after it.
    void emptyUndo();
    // The first editor that takes typing gets the focus.
    void focusFirstEditor();

private:
    QUndoStack* stack_;
};
