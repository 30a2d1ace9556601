/*
 * Declares the Qt dialog that implements AccessCodeWindowView, so AccessCodeLock can drive the
 * access-code prompt without knowing its widgets; the widget accessors expose the same parts
 * directly.
 */
#pragma once

#include "AccessCodeLock.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal access-code window: a title, a secure field, the biometrics box, OK and Cancel.
class AccessCodeWindow : public QDialog, public AccessCodeWindowView {
    Q_OBJECT
public:
    explicit AccessCodeWindow(QWidget* parent = nullptr);

    // The lock is not owned; while it is null, the field and buttons forward nothing.
    void setLock(AccessCodeLock* lock) { lock_ = lock; }

    QLabel* titleLabel() const { return title_; }
    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QCheckBox* biometricsCheckbox() const { return biometrics_; }

    void setTitleText(const QString& text) override;
    void setTitleHeight(int height) override;
    QString fieldText() const override;
    void setFieldText(const QString& text) override;
    // okTag and setOkTag only read and store okTag_; the OK click handler reads it at click time.
    int okTag() const override { return okTag_; }
    void setOkTag(int tag) override { okTag_ = tag; }
    void setOkEnabled(bool enabled) override;
    void setOkTitle(const QString& title) override;
    void setBiometricsCheckboxVisible(bool visible) override;
    bool biometricsCheckboxState() const override;
    void setBiometricsCheckboxState(bool on) override;
    int runModal() override;
    void endModal(int tag) override;
    void orderOut() override { hide(); }

protected:
    void reject() override; // Escape and the close button count as Cancel

private:
    AccessCodeLock* lock_ = nullptr;
    QLabel* title_;
    QLineEdit* field_;
    QCheckBox* biometrics_;
    QPushButton* ok_;
    QPushButton* cancel_;
    // The tag the OK button sends to the lock; it is TagVerify until setOkTag changes it.
    int okTag_ = AccessCodeLock::TagVerify;
};
