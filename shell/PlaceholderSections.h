#pragma once

#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"

#include <QPointer>
#include <QWidget>

// Sections that show nothing, for a program built without the Use section or the structure
// editor: the window opens, loads and closes as usual, and their commands stay disabled.
class EmptyUseSection : public UseSectionInterface {
public:
    EmptyUseSection();
    ~EmptyUseSection() override;
    QWidget* view() override { return view_; }
    void loadDocument(DatabaseDocument*) override {}
    void setShowCreatedEditedDateFields(bool) override {}
    void enableFontButton(bool) override {}
    bool hasChangesToSave() override { return false; }
    void setShowImagesInListCol(bool) override {}
    void firstResponderChanged(QObject*) override {}
    bool validate(int, QAction&) override { return false; }
    void perform(int) override {}

private:
    QPointer<QWidget> view_;
};

class EmptyStructureSection : public StructureSectionInterface {
public:
    EmptyStructureSection();
    ~EmptyStructureSection() override;
    QWidget* view() override { return view_; }
    void loadDocument(DatabaseDocument*) override {}
    bool hasChangesToSave() override { return false; }
    bool validate(int, QAction&) override { return false; }
    void perform(int) override {}

private:
    QPointer<QWidget> view_;
};
