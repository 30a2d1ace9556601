#pragma once

#include "FieldEditor.h"

#include <QDateTime>

class CustomRectButton;
class DatePickerNotifyResponder;
class FocusProxyView;
class MouseDownTextField;
class QToolButton;

// Date, time and date-and-time fields. At rest the value shows as text; a click, or the focus
// arriving by Tab, opens a picker with Now and Clear, into which a date is typed in the
// locale's short format. Each change is saved at once (typing when it ends). The value is whole
// seconds since 1970 as text, empty when unset.
class DateFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    DateFieldEditor(FieldType type, QWidget* parent = nullptr);

    // A record's value; an invalid date empties the field.
    void setDate(const QDateTime& date);
    void setShowNow(bool show) { showNow_ = show; }
    bool showNow() const { return showNow_; }
    bool isEmpty() const { return emptyDate_; }
    double dateValue() const { return dateValue_; }

    QString text() const override;
    QVariant object() const override;
    void setObject(const QVariant& value) override;
    void layoutEditor() override;
    QWidget* focusControl() const override;
    void setForPrint(bool on) override;
    void resizeDateField();

    // Opens the picker; an empty field takes the picker's moment and saves it.
    void edit();
    // Opens the picker (the focus arriving by Tab); an empty field stays empty until a moment
    // is typed or picked.
    void openPicker();
    bool isEditing() const;
    void leaveEditMode();
    void nowButton();
    void clear();

    QString shownText() const;
    DatePickerNotifyResponder* picker() const { return picker_; }
    CustomRectButton* nowButtonControl() const { return now_; }
    QToolButton* clearButton() const { return clear_; }

    // The width the shown text prefers: 147, or 218 for a date and time.
    double preferredTextWidth() const;
    // A picked moment as the editor keeps it.
    double heldSeconds(double seconds) const;

protected:
    void applyLook() override;

private:
    void pickerChanged(const QDateTime& moment);
    void commit(const QDateTime& moment);
    QDateTime typedMoment(const QDateTime& moment) const;
    void updateDateText();
    void tabOut(bool forward);

    MouseDownTextField* dateText_ = nullptr;
    DatePickerNotifyResponder* picker_ = nullptr;
    CustomRectButton* now_ = nullptr;
    QToolButton* clear_ = nullptr;
    FocusProxyView* fakeView_ = nullptr;
    double dateValue_ = -1;
    bool emptyDate_ = true;
    bool showNow_ = false;
    bool loading_ = false;
    bool leaving_ = false;
    bool suppressEdit_ = false;
    bool typed_ = false;
    QDateTime shownMoment_;
    double textWidth_ = 147;
};
