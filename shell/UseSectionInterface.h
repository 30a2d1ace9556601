#pragma once

#include <QObject>

class DBManager;
class QLineEdit;
class QMenu;
class QWidget;

// The Use section of one database window, as the window manager drives it.
class UseSectionInterface {
public:
    virtual ~UseSectionInterface() = default;
    // The section's view; the database window takes it in and deletes it with itself.
    virtual QWidget* view() = 0;

    virtual void setSearchField(QLineEdit* field) = 0;
    virtual void setDBManager(DBManager* db) = 0;
    virtual void loadDB() = 0;
    virtual void setShowCreatedEditedDateFields(bool show) = 0;
    virtual void enableFontButton(bool enable) = 0;
    // Commits pending edits.
    virtual bool hasChangesToSave() = 0;
    virtual void cleanUndoRedoArrays() = 0;

    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;

    virtual void duplicateRecord() = 0;
    virtual void deleteRecord() = 0;
    virtual void deleteAllRecords() = 0;
    virtual void exportRecord() = 0;
    virtual void addRecord() = 0;
    virtual void emailRecordsType(int type) = 0; // a RecordMailType
    virtual void print() = 0;
    virtual void addNewGroup() = 0;
    virtual void addNewSmartGroup() = 0;
    virtual void showDBAsTable() = 0;
    virtual void showDBAsCard() = 0;
    virtual void setShowImagesInListCol(bool show) = 0;
    virtual void firstResponderChanged(QObject* responder) = 0;

    virtual QMenu* recordGroupMenu() = 0;
    virtual QMenu* groupMenu() = 0;
    virtual bool hasColumnListMenu() = 0;
    virtual QMenu* columnListMenu() = 0;
    virtual bool canDeleteRecords() = 0;
    virtual bool canAddRecord() = 0;
    virtual int numberOfSelectedRecords() = 0;
};
