#pragma once

#include "FieldEditor.h"

#include <QStringList>

class CustomComboBox;

// A choose field: a pop-up of the field's items followed by a blank item for no choice. The
// stored value is the chosen index, -1 for the blank. A choice is saved at once.
class ChooseFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit ChooseFieldEditor(QWidget* parent = nullptr);

    void setPopUpContent(const QStringList& items);
    QStringList popUpContent() const { return popUpContent_; }
    // A record's value: a negative index selects the blank item; an index past the items
    // shows no selection.
    void setSelectedRow(qint64 index);
    qint64 selection() const { return selection_; }

    QString text() const override;
    QVariant object() const override { return selection_; }
    void setObject(const QVariant& value) override;
    void setForPrint(bool on) override;
    void layoutEditor() override;
    QWidget* focusControl() const override;

    CustomComboBox* popUp() const { return popUp_; }
    // What a user's pick of item `index` does.
    void popUpChanged(int index);

protected:
    void applyLook() override;

private:
    CustomComboBox* popUp_ = nullptr;
    QStringList popUpContent_;
    qint64 selection_ = -1;
};
