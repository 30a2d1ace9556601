#pragma once

#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"

#include <QPointer>
#include <QWidget>

// Sections that show nothing, for a program built without the Use section or the structure
// editor: the window opens, loads and closes as usual.
class EmptyUseSection : public UseSectionInterface {
public:
    EmptyUseSection();
    ~EmptyUseSection() override;
    QWidget* view() override { return view_; }
    void setSearchField(QLineEdit*) override {}
    void setDBManager(DBManager*) override {}
    void loadDB() override {}
    void setShowCreatedEditedDateFields(bool) override {}
    void enableFontButton(bool) override {}
    bool hasChangesToSave() override { return false; }
    void cleanUndoRedoArrays() override {}
    void undo() override {}
    void redo() override {}
    bool canUndo() override { return false; }
    bool canRedo() override { return false; }
    void duplicateRecord() override {}
    void deleteRecord() override {}
    void deleteAllRecords() override {}
    void exportRecord() override {}
    void addRecord() override {}
    void emailRecordsType(int) override {}
    void print() override {}
    void addNewGroup() override {}
    void addNewSmartGroup() override {}
    void showDBAsTable() override {}
    void showDBAsCard() override {}
    void setShowImagesInListCol(bool) override {}
    void firstResponderChanged(QObject*) override {}
    QMenu* recordGroupMenu() override { return nullptr; }
    QMenu* groupMenu() override { return nullptr; }
    bool hasColumnListMenu() override { return false; }
    QMenu* columnListMenu() override { return nullptr; }
    bool canDeleteRecords() override { return false; }
    bool canAddRecord() override { return false; }
    int numberOfSelectedRecords() override { return 0; }

private:
    QPointer<QWidget> view_;
};

class EmptyStructureSection : public StructureSectionInterface {
public:
    EmptyStructureSection();
    ~EmptyStructureSection() override;
    QWidget* view() override { return view_; }
    void setDelegate(StructureSectionDelegate*) override {}
    void setDBManager(DBManager*) override {}
    void loadDB() override {}
    void undo() override {}
    void redo() override {}
    bool canUndo() override { return false; }
    bool canRedo() override { return false; }
    bool hasChangesToSave() override { return false; }

private:
    QPointer<QWidget> view_;
};
