#pragma once

class QObject;

// Deletes an object (a window, or the owner of one) once the event loop is back at its top,
// outside every modal loop, so that none of its events is on the stack when it goes: a window
// closed from an alert opened by its own menu or button lives until that handling has returned.
// The object is hidden from nothing here; its owner hides and detaches it first.
void deleteWhenIdle(QObject* object);
