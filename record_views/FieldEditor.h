#pragma once

#include "FieldEditorDelegate.h"
#include "FieldType.h"
#include "FormGeometry.h"
#include "FormLook.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

// One editor of the card form: the field's label and a control that shows and edits the
// field's value. Every field type has its kind (FieldEditorFactory); the card form lays editors
// out in rows and hands each its record value, and the editors report to their delegate.
class FieldEditor : public QWidget {
    Q_OBJECT
public:
    ~FieldEditor() override;

    qint64 fieldId() const { return fieldId_; }
    void setFieldId(qint64 id) { fieldId_ = id; }
    // The kind's field type (9 also for fixed separators, 12 for the created/modified row).
    FieldType type() const { return type_; }
    void setDelegate(FieldEditorDelegate* delegate) { delegate_ = delegate; }
    FieldEditorDelegate* delegate() const { return delegate_; }

    bool edited() const { return edited_; }
    void setEdited(bool edited) { edited_ = edited; }

    // --- Values ---
    virtual void setTitle(const QString& title);
    QString title() const;
    virtual void setText(const QString& text);
    // The value as the store keeps it.
    virtual QString text() const { return {}; }
    // The value the delegate writes: text() in its stored form, pictures for a picture field.
    virtual QVariant storedValue() const;
    // The value as an undo entry keeps it.
    virtual QVariant object() const { return {}; }
    // Shows an undo entry's value and marks the editor edited.
    virtual void setObject(const QVariant& value);
    // The end of an edit from the editor's side: no longer edited.
    virtual void save() { edited_ = false; }

    // --- Layout ---
    void setForceMultiline(bool force) { forceMultiline_ = force; }
    bool forceMultiline() const { return forceMultiline_; }
    virtual bool multiline() const { return multiline_; }
    void setLabelWidth(double width);
    double labelWidth() const { return labelWidth_; }
    // Recomputes the label and value frames and the editor's height.
    virtual void layoutEditor() {}
    // The height the last layout gave.
    int viewHeight() const { return viewHeight_; }
    void beginResize() { savedFrameHeight_ = viewHeight_; }
    bool resized() const { return savedFrameHeight_ != viewHeight_; }
    virtual void setForPrint(bool) {}

    // --- Keyboard ---
    // The control that takes the focus in this editor; nullptr for kinds that take none.
    virtual QWidget* focusControl() const { return nullptr; }
    virtual void setFirstResponder() {}

    // --- Look ---
    void setLook(const FormLook& look);
    const FormLook& look() const { return look_; }
    void setShowsEdges(bool on);

    // Label column metrics shared by the kinds.
    static constexpr int kLabelX = 8;
    static constexpr int kGap = 6;
    static constexpr int kRightMargin = 10;

    // The height of `text` wrapped at `width` in `font`; 0 for empty text.
    static double wrappedHeight(const QString& text, const QFont& font, double width);
    // Whether the text with its line breaks removed takes the same height on one line.
    static bool isOneLine(const QString& text, const QFont& font, double wrapped);

protected:
    explicit FieldEditor(FieldType type, QWidget* parent = nullptr);

    // Marks the editor edited and hands the value from before to the delegate's undo list.
    void beginChange(const QVariant& valueBefore);
    // Asks the delegate to save when the editor is edited.
    void endEdit();
    void askDelegateToSave();

    // The kinds apply the look to their own controls.
    virtual void applyLook() {}
    void applyLabelLook(QLabel* label) const;
    // A plain text in a font and colour (captions, print copies, the times).
    static void applyTextLook(QWidget* widget, const QFont& font, const QColor& color);
    // The label's part of a text-line layout at the current label width.
    FormGeometry::TextLineInput labelLineInput() const;
    // Places the label by a text-line layout.
    void placeLabel(const FormGeometry::TextLineFrames& frames);
    void setViewHeight(double height);
    void resizeEvent(QResizeEvent* event) override;

    QLabel* titleLabel_ = nullptr;
    bool multiline_ = false;

private:
    FieldType type_;
    qint64 fieldId_ = 0;
    FieldEditorDelegate* delegate_ = nullptr;
    bool edited_ = false;
    bool forceMultiline_ = false;
    double labelWidth_ = 134;
    int viewHeight_ = 40;
    int savedFrameHeight_ = 0;
    FormLook look_;
    bool inLayout_ = false;
};
