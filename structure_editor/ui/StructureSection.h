#pragma once

#include "StructureSectionInterface.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class FieldPaletteView;
class QEvent;
class QScrollArea;
class QSplitter;
class SectionHost;
class StructureController;
class StructureFieldsView;

// The Define Fields section of a database window: the palette beside the column of field boxes,
// over the structure controller. Undo and redo reach it through the window's undo group.
class StructureSection : public QObject, public StructureSectionInterface {
    Q_OBJECT
public:
    // The palette pane's narrowest width, and the fields pane's.
    static constexpr int kPaletteMinimumWidth = 199;
    static constexpr int kFieldsMinimumWidth = 542;

    StructureSection(SectionHost& host, DatabaseDocument& document);
    ~StructureSection() override;

    QWidget* view() override { return view_; }
    void loadDocument(DatabaseDocument* document) override;
    bool hasChangesToSave() override;
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    StructureController& controller() const { return *controller_; }
    // The panes: null until the view is first shown.
    FieldPaletteView* palette() const { return palette_; }
    StructureFieldsView* fieldsView() const { return fields_; }
    QSplitter* splitter() const { return splitter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanes();
    void focusChanged(QWidget* old, QWidget* now);

    std::unique_ptr<StructureController> controller_;
    QPointer<QWidget> view_;
    QSplitter* splitter_ = nullptr;
    FieldPaletteView* palette_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    StructureFieldsView* fields_ = nullptr;
    bool loaded_ = false;
};
