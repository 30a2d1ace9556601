#pragma once

#include "CustomNumberFormatter.h"
#include "TextLineFieldEditor.h"

// A number field: shows the stored number in the user's locale, refuses typing that is no
// plain number of at most 15 digits, and stores the number in C-locale form ("" for none).
class NumberFieldEditor : public TextLineFieldEditor {
    Q_OBJECT
public:
    explicit NumberFieldEditor(QWidget* parent = nullptr);

    void setText(const QString& text) override;
    QString text() const override;

    const CustomNumberFormatter& formatter() const { return formatter_; }

    // The C-locale text of a number: "2.5", "3", "-0.25".
    static QString storedTextForNumber(double value);

private:
    bool acceptTyping(const QString& proposed, const QString& original);

    CustomNumberFormatter formatter_;
};
