/*
 * Runs the table's own undo and redo steps, skipping the first redo, which QUndoStack::push calls
 * at once.
 */
#include "TableEditCommand.h"

TableEditCommand::TableEditCommand(std::function<void()> undoStep, std::function<void()> redoStep)
    : undo_(std::move(undoStep)), redo_(std::move(redoStep))
{
    setText(QObject::tr("Edit"));
}

void TableEditCommand::undo()
{
    undo_();
}

void TableEditCommand::redo()
{
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    redo_();
}
