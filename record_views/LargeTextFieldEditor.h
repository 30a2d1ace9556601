#pragma once

#include "FieldEditor.h"

class FormTextField;
class GrowButtonView;

// A large text field: a scrolling text area under a grip that makes it taller or shorter (the
// height is kept in the field's structure), and a plain copy of the text for printing.
class LargeTextFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit LargeTextFieldEditor(QWidget* parent = nullptr);

    // A longer text is shown by its beginning, not to be edited here, and kept whole as the
    // field's value: laying out hundreds of megabytes would hold the form for minutes.
    static constexpr qsizetype kMaxShownCharacters = 200000;
    // Whether the value is too long to show whole (and so cannot be edited here).
    bool showsExcerpt() const { return !whole_.isNull(); }

    void setText(const QString& text) override;
    QString text() const override;
    QVariant object() const override { return text(); }
    void setObject(const QVariant& value) override;
    void save() override;
    bool multiline() const override { return true; }
    void layoutEditor() override;
    QWidget* focusControl() const override;
    void setForPrint(bool on) override;

    // The text area's height + 9: what the field's structure keeps.
    double overallFieldHeight() const { return areaHeight_ + 9; }
    void setOverallFieldHeight(double height);
    // Copies the text into the print copy before printing.
    void resizeTextField();
    // A drag of the grip by `delta` points.
    void growBy(double delta);
    void endGrow();

    FormTextField* textArea() const { return textArea_; }
    GrowButtonView* growButton() const { return growButton_; }

signals:
    // The editor's view grew by `delta` (negative: shrank): the form moves the rows below.
    void viewGrew(double delta);

protected:
    void applyLook() override;

private:
    FormTextField* textArea_ = nullptr;
    QLabel* printCopy_ = nullptr;
    GrowButtonView* growButton_ = nullptr;
    double areaHeight_ = 117;
    bool forPrint_ = false;
    QString committed_;
    QString whole_; // the value while only its beginning is shown; null otherwise
};
