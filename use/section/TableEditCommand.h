#pragma once

#include <QUndoCommand>

#include <functional>

// One edit of the record table on the window's undo stack. The table keeps the edit's values
// itself; the step only tells it to go back or forward. Pushing it does nothing: the edit is
// stored already.
class TableEditCommand : public QUndoCommand {
public:
    TableEditCommand(std::function<void()> undoStep, std::function<void()> redoStep);

    void undo() override;
    void redo() override;

private:
    std::function<void()> undo_;
    std::function<void()> redo_;
    bool pushed_ = false;
};
