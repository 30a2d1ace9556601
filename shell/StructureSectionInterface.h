#pragma once

#include "StructureSectionDelegate.h"

class DBManager;
class QWidget;

// The Define Fields section of one database window, as the window manager drives it.
class StructureSectionInterface {
public:
    virtual ~StructureSectionInterface() = default;
    // The section's view; the database window takes it in and deletes it with itself.
    virtual QWidget* view() = 0;
    // Kept without owning it; set at the end of loading, before setDBManager() and loadDB().
    virtual void setDelegate(StructureSectionDelegate* delegate) = 0;
    virtual void setDBManager(DBManager* db) = 0;
    virtual void loadDB() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    // Ends editing, saves pending changes, empties the undo lists; always answers false.
    virtual bool hasChangesToSave() = 0;
};
