#pragma once

#include "FocusChangeColor.h"

#include <QPlainTextEdit>

// The text field of the record form's text-like editors, and (as a text view) the text of the
// large text editor. A field wraps its text, ends its edit on Return and never scrolls; a text
// view takes Return as a new line and scrolls. Tab moves the focus in both.
//
// It reports: focusGained() when it takes the focus, textEdited() after each change the user
// makes (not after setText()), editingEnded() when the focus leaves it or Return ends a field's
// edit. A field with a typing check refuses a change the check refuses: the text and cursor
// from before come back.
class FormTextField : public FocusChangeColor<QPlainTextEdit> {
    Q_OBJECT
public:
    enum class Mode { Field, TextView };
    explicit FormTextField(Mode mode = Mode::Field, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    QString text() const { return toPlainText(); }
    // Shows a text without reporting an edit, with no undo history and the cursor at the start;
    // a null text is ignored.
    void setText(const QString& text);
    void setEditable(bool editable);

    // Answers whether `proposed` may replace `original`.
    void
    setTypingCheck(std::function<bool(const QString& proposed, const QString& original)> check);

    // A click that brings the focus into the field selects the whole value when `when` answers
    // yes for it (a lone zero, which typing is meant to replace).
    void setSelectsAllOnClick(std::function<bool(const QString& text)> when);

    // The text area drawn for printing: no scroll bars.
    void setForPrint(bool on);
    // Where each line of its text starts, in its own coordinates: a page may end there.
    QList<double> lineTops() const;

signals:
    void focusGained();
    void textEdited();
    void editingEnded();

protected:
    bool event(QEvent* event) override;
    void setEditingLook(bool editing) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onContentsChanged();
    // Runs a user's edit; with a typing check, an edit the check refuses is taken back.
    void checkedEdit(const std::function<void()>& edit);

    Mode mode_;
    bool loading_ = false;
    bool checking_ = false;
    bool clickedIn_ = false;
    std::function<bool(const QString&)> selectsAllOnClick_;
    std::function<bool(const QString&, const QString&)> typingCheck_;
};
