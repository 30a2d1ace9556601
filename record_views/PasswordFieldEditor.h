#pragma once

#include "FieldEditor.h"

class CustomRectButton;
class FormSecureTextField;

// A password field: the text masked or in clear, with Show/Hide and Copy. When the field asks
// for the access code and the program is protected, showing and copying ask the delegate
// first; hiding never does.
class PasswordFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit PasswordFieldEditor(QWidget* parent = nullptr);

    void setText(const QString& text) override;
    // The record's shown state, without asking.
    void showPasswd(bool shown);
    bool isShown() const { return shown_; }
    void setAskPasswd(bool ask) { askPasswd_ = ask; }
    bool askPasswd() const { return askPasswd_; }

    QString text() const override;
    QVariant object() const override { return text(); }
    void setObject(const QVariant& value) override;
    void save() override;
    void setForPrint(bool on) override;
    void layoutEditor() override;
    QWidget* focusControl() const override;

    void showButton();
    void copyButton();

    FormSecureTextField* maskedField() const { return masked_; }
    FormSecureTextField* clearField() const { return clear_; }
    CustomRectButton* showControl() const { return show_; }
    CustomRectButton* copyControl() const { return copy_; }

protected:
    void applyLook() override;

private:
    FormSecureTextField* visibleField() const;
    bool mayProceed();
    void onTextEdited();
    void onEditingEnded(FormSecureTextField* field);
    void setButtonsEnabled(bool enabled);
    // Ends a running edit in the visible field (which saves it).
    bool endRunningEdit(int* selectionStart, int* selectionLength);

    FormSecureTextField* masked_ = nullptr;
    FormSecureTextField* clear_ = nullptr;
    CustomRectButton* show_ = nullptr;
    CustomRectButton* copy_ = nullptr;
    bool askPasswd_ = false;
    bool shown_ = false;
    bool forPrint_ = false;
    QString committed_;
};
