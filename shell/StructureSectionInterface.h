#pragma once

#include "CommandTarget.h"

class DatabaseDocument;
class QWidget;

// The Define Fields section of one database window, as the window drives it. Its edits go on
// the document's Structure undo stack.
class StructureSectionInterface : public CommandTarget {
public:
    // The section's view; the database window takes it in and deletes it with itself.
    virtual QWidget* view() = 0;
    // Called once, when the document's database is read; afterwards the section follows the
    // document's signals.
    virtual void loadDocument(DatabaseDocument* document) = 0;
    // Ends editing and saves pending changes; always answers false.
    virtual bool hasChangesToSave() = 0;
};
