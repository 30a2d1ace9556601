/*
 * Adds undo clearing and focus to the record form controller; the undo stack is kept so it can be
 * emptied whenever a different record is shown.
 */
#include "UseCardForm.h"

#include "FieldEditor.h"
#include "UndoHistory.h"

#include <QUndoStack>

UseCardForm::UseCardForm(DatabaseDocument& document, FieldsView* view, QUndoStack* undoStack,
                         std::function<bool(const QString&)> askAccessCode, QObject* parent)
    : RecordFormController(document, view, undoStack, std::move(askAccessCode), parent),
      stack_(undoStack)
{
}

void UseCardForm::showListedRecord(qint64 recordId, qsizetype row)
{
    // Showing the record already shown keeps its undo history.
    if (recordId != shownRecordId())
        emptyUndo();
    showRecord(recordId, row);
}

void UseCardForm::emptyUndo()
{
    UndoHistory::clear(stack_);
}

void UseCardForm::focusFirstEditor()
{
    // Editors without a focus control are skipped; if none has one, the focus stays where it is.
    for (FieldEditor* editor : form().editors())
        if (editor->focusControl()) {
            editor->setFirstResponder();
            return;
        }
}

#include "moc_UseCardForm.cpp"
