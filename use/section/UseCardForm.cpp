#include "UseCardForm.h"

#include <QUndoStack>

UseCardForm::UseCardForm(DBManager& store, FieldsView* view, QUndoStack* undoStack,
                         std::function<bool(const QString&)> askAccessCode, QObject* parent)
    : RecordFormController(store, view, undoStack, std::move(askAccessCode), parent),
      stack_(undoStack)
{
}

void UseCardForm::showListedRecord(qint64 recordId, qsizetype row)
{
    if (recordId != shownRecordId())
        emptyUndo();
    showRecord(recordId, row);
}

void UseCardForm::emptyUndo()
{
    if (!stack_)
        return;
    if (!applying_) {
        stack_->clear();
        return;
    }
    // The stack is inside the step's undo or redo: clearing now would delete the running step.
    if (emptyPending_)
        return;
    emptyPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emptyPending_ = false;
            stack_->clear();
        },
        Qt::QueuedConnection);
}

void UseCardForm::applyFormValues(qint64 recordId,
                                  const QList<QPair<qint64, QVariant>>& fieldValues)
{
    if (recordId != shownRecordId() || recordId < 0)
        return;
    applying_ = true;
    RecordFormController::applyFormValues(recordId, fieldValues);
    applying_ = false;
}

#include "moc_UseCardForm.cpp"
