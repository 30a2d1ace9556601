/*
 * A nesting counter marks the time while undo steps run. clear() empties a stack at once outside a
 * step, and during one it queues the clear through the stack's event queue, which is skipped if
 * the stack is gone by then.
 */
#include "UndoHistory.h"

#include <QPointer>
#include <QUndoStack>

namespace {

int steppingDepth = 0;

} // namespace

UndoHistory::Stepping::Stepping()
{
    ++steppingDepth;
}

UndoHistory::Stepping::~Stepping()
{
    --steppingDepth;
}

bool UndoHistory::stepping()
{
    return steppingDepth > 0;
}

void UndoHistory::clear(QUndoStack* stack)
{
    if (!stack || stack->count() == 0)
        return;
    if (!stepping()) {
        stack->clear();
        return;
    }
    // Clearing now would delete the step that is running.
    QMetaObject::invokeMethod(
        stack,
        [guarded = QPointer<QUndoStack>(stack)] {
            if (guarded)
                guarded->clear();
        },
        Qt::QueuedConnection);
}
