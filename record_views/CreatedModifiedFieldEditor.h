#pragma once

#include "FieldEditor.h"

#include <QDateTime>

// The last row of every card form: when the record was created and last modified.
class CreatedModifiedFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit CreatedModifiedFieldEditor(QWidget* parent = nullptr);

    void setCreatedDate(const QDateTime& date);
    void setModifiedDate(const QDateTime& date);
    QString createdText() const;
    QString modifiedText() const;
    void layoutEditor() override;

    // "d MMMM yyyy   HH:mm" in the current locale; empty for an invalid date.
    static QString formatted(const QDateTime& date);

protected:
    void applyLook() override;

private:
    QLabel* createdLabel_ = nullptr;
    QLabel* modifiedLabel_ = nullptr;
    QLabel* created_ = nullptr;
    QLabel* modified_ = nullptr;
};
