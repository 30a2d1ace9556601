#pragma once

class QUndoStack;

// The one way an undo stack is emptied. Applying a step may lead to something that ends the
// history (a reload, a change of group); the stack then empties right after the step, never
// under it.
namespace UndoHistory {

// Held while a step writes.
class Stepping {
public:
    Stepping();
    ~Stepping();
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;
};

// True while a step writes.
bool stepping();

// Empties the stack, or while a step writes, right after it.
void clear(QUndoStack* stack);

} // namespace UndoHistory
