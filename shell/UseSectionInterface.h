#pragma once

#include "CommandTarget.h"

class DatabaseDocument;
class QObject;
class QWidget;

// The Use section of one database window, as the window drives it. Its record, group, view and
// print commands reach it as a CommandTarget; its edits go on the document's Use undo stack.
class UseSectionInterface : public CommandTarget {
public:
    // The section's view; the database window takes it in and deletes it with itself.
    virtual QWidget* view() = 0;
    // Called once, when the document's database is read; afterwards the section follows the
    // document's signals.
    virtual void loadDocument(DatabaseDocument* document) = 0;
    virtual void setShowCreatedEditedDateFields(bool show) = 0;
    virtual void enableFontButton(bool enable) = 0;
    // Commits pending edits.
    virtual bool hasChangesToSave() = 0;
    virtual void setShowImagesInListCol(bool show) = 0;
    virtual void firstResponderChanged(QObject* responder) = 0;
};
