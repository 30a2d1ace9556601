#pragma once

#include "FieldType.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class FormulaComponentDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class QVBoxLayout;
class ReorderList;
class StructureController;

// The box of one field in Define Fields: a header band (disclosure, the type's picture, the
// label, the remove button) over the label and the type's options. It shows what the controller
// holds for its key and sends every change to the controller; it stores nothing itself.
class StructureFieldEditor : public QFrame {
    Q_OBJECT
public:
    // The header band's height: a press there starts a field drag.
    static constexpr int kHeaderHeight = 28;

    StructureFieldEditor(StructureController& controller, int key, QWidget* parent = nullptr);

    // The box that holds `widget` (or is it), else null.
    static StructureFieldEditor* holding(QWidget* widget);

    int key() const { return key_; }
    // Takes the label and options from the controller.
    void refresh();

    bool isCollapsed() const { return collapsed_; }
    // The height the box asks for when expanded, also while it is collapsed.
    int expandedHeight() const;
    void setCollapsed(bool collapsed);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }

    // The controls, for the section and for tests.
    QToolButton* disclosureButton() const { return disclosure_; }
    QToolButton* removeButton() const { return remove_; }
    QLabel* titleLabel() const { return title_; }
    QLineEdit* labelEdit() const { return labelEdit_; }
    QCheckBox* optionBox() const { return optionBox_; }
    QLineEdit* captionEdit() const { return captionEdit_; }
    ReorderList* itemList() const { return items_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeRowButton() const { return removeRow_; }
    QToolButton* editButton() const { return edit_; }
    QLabel* formulaLabel() const { return formula_; }
    QLabel* warningLabel() const { return warning_; }

    // Runs the component window; the test hook answers it when set.
    using ComponentRunner = std::function<int(FormulaComponentDialog&)>;
    static void setComponentRunner(ComponentRunner runner);

signals:
    // Collapsed or expanded: the column lays its rows out again.
    void heightChanged();
    // A press in the header band was dragged far enough to start a drag.
    void dragRequested(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FieldType type() const;
    void buildOptions(QVBoxLayout* body);
    void buildChooseItems(QVBoxLayout* body);
    void buildFormula(QVBoxLayout* body);
    // The item or token list with its add, remove and edit buttons.
    void buildList(QVBoxLayout* layout, QWidget* parent, const QString& title,
                   const QStringList& tips);
    void refreshList();
    void labelEdited();
    void optionToggled(bool checked);
    void captionEdited();
    void addRow();
    void removeRow();
    void editRow();
    void renameRow(int row, const QString& text);
    void rowDropped(int from, int dropRow);
    void runComponentWindow(bool replacing);

    StructureController& controller_;
    const int key_;
    bool collapsed_ = false;
    bool highlighted_ = false;
    bool refreshing_ = false;
    bool busy_ = false; // a change is being stored (its alert may end the edit again)
    QPoint pressPoint_;
    bool pressed_ = false;

    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QToolButton* remove_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* labelEdit_ = nullptr;
    QCheckBox* optionBox_ = nullptr;
    QLineEdit* captionEdit_ = nullptr;
    ReorderList* items_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* removeRow_ = nullptr;
    QToolButton* edit_ = nullptr;
    QLabel* formula_ = nullptr;
    QLabel* warning_ = nullptr;
    QWidget* formulaControls_ = nullptr;
};
