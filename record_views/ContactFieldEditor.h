#pragma once

#include "TextLineFieldEditor.h"

class QToolButton;

// E-mail, phone and link fields: a text field and an action button beside it. The e-mail and
// phone buttons open a menu of ways to reach the address (mail, iMessage, FaceTime, as the
// desktop offers them); the link button opens the link.
class ContactFieldEditor : public TextLineFieldEditor {
    Q_OBJECT
public:
    ContactFieldEditor(FieldType type, QWidget* parent = nullptr);

    void setText(const QString& text) override;
    void setForPrint(bool on) override;

    QToolButton* actionButton() const { return button_; }
    // The menu the button offers; empty when there is nothing to offer.
    QList<QAction*> menuActions();
    void openLink();
    void sendEmail();

protected:
    int trailingWidth() const override;
    void placeTrailing(double valueTop, double valueHeight, double labelTop, double labelHeight,
                       bool multiline) override;

private:
    void buttonPressed();
    int gap() const;

    QToolButton* button_ = nullptr;
    bool forPrint_ = false;
};
