#include "DateFieldEditor.h"

#include "Clock.h"
#include "CustomRectButton.h"
#include "DatePickerNotifyResponder.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FocusProxyView.h"
#include "FormGeometry.h"
#include "MouseDownTextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

DateFieldEditor::DateFieldEditor(FieldType type, QWidget* parent) : FieldEditor(type, parent)
{
    dateText_ = new MouseDownTextField(this);
    picker_ = new DatePickerNotifyResponder(this);
    now_ = new CustomRectButton(tr("Now"), this);
    clear_ = new QToolButton(this);
    fakeView_ = new FocusProxyView(this);
    clear_->setAutoRaise(true);
    clear_->setToolTip(tr("Clear"));
    clear_->setAccessibleName(tr("Clear"));
    now_->setFocusPolicy(Qt::NoFocus);
    clear_->setFocusPolicy(Qt::NoFocus);
    picker_->setDisplayFormat(FieldValueText::typingFormat(type, QLocale()));
    picker_->setCalendarPopup(fieldTypeTraits(type).momentEditing.hasCalendar);
    // A date typed digit by digit passes through other dates: it is taken when the typing
    // ends (Return, Tab, a click elsewhere), not at each digit.
    picker_->setKeyboardTracking(false);
    textWidth_ = preferredTextWidth();
    picker_->hide();
    now_->hide();
    clear_->hide();
    picker_->setDateTime(Clock::currentDateTime());

    connect(dateText_, &MouseDownTextField::pressed, this, &DateFieldEditor::edit);
    // Tabbing into an empty field gives it the moment the picker shows, as a click does.
    connect(fakeView_, &FocusProxyView::edit, this, [this] {
        if (!suppressEdit_)
            edit();
    });
    connect(picker_, &QDateTimeEdit::dateTimeChanged, this, &DateFieldEditor::pickerChanged);
    connect(picker_, &DatePickerNotifyResponder::pickerBecameFirstResponder, this, [this] {
        // The undo entry of this edit: the value from before any change in the picker. The
        // field is not edited until the picker changes.
        if (delegate())
            delegate()->addToUndoArray(*this, object());
    });
    connect(picker_, &DatePickerNotifyResponder::pickerResignedFirstResponder, this, [this] {
        // A click on Now or Clear takes no focus; the calendar pop-up keeps the edit going.
        if (!picker_->isVisible() || picker_->hasFocus())
            return;
        leaveEditMode();
    });
    connect(picker_, &DatePickerNotifyResponder::pickerTabKey, this, [this] { tabOut(true); });
    connect(picker_, &DatePickerNotifyResponder::pickerAlternateTabKey, this,
            [this] { tabOut(false); });
    connect(picker_, &DatePickerNotifyResponder::pickerTyped, this, [this] { typed_ = true; });
    // An empty field tabbed into holds nothing until the user gives it a moment, also when the
    // one typed is the one the picker showed.
    connect(picker_, &QAbstractSpinBox::editingFinished, this, [this] {
        if (emptyDate_ && typed_ && !loading_)
            commit(typedMoment(picker_->dateTime()));
    });
    connect(now_, &QPushButton::clicked, this, &DateFieldEditor::nowButton);
    connect(clear_, &QToolButton::clicked, this, &DateFieldEditor::clear);
    layoutEditor();
}

double DateFieldEditor::heldSeconds(double seconds) const
{
    return fieldTypeTraits(type()).momentEditing.wholeSeconds ? std::trunc(seconds) : seconds;
}

double DateFieldEditor::preferredTextWidth() const
{
    return fieldTypeTraits(type()).momentEditing.textWidth;
}

void DateFieldEditor::setDate(const QDateTime& date)
{
    // Another value (another record, undo) is shown at rest: an open picker would show a
    // moment the field does not hold.
    leaveEditMode();
    setEdited(false);
    loading_ = true;
    if (date.isValid()) {
        picker_->setDateTime(date);
        emptyDate_ = false;
        const double seconds = FieldValueText::secondsFromDateTime(date);
        dateValue_ = heldSeconds(seconds);
    } else {
        picker_->setDateTime(Clock::currentDateTime());
        emptyDate_ = true;
        dateValue_ = -1;
    }
    loading_ = false;
    updateDateText();
}

QString DateFieldEditor::text() const
{
    if (emptyDate_)
        return {};
    return FieldValueText::textFromSeconds(dateValue_);
}

QVariant DateFieldEditor::object() const
{
    if (emptyDate_)
        return {};
    return picker_->dateTime();
}

void DateFieldEditor::setObject(const QVariant& value)
{
    setDate(value.toDateTime());
    setEdited(true);
}

QWidget* DateFieldEditor::focusControl() const
{
    return fakeView_;
}

bool DateFieldEditor::isEditing() const
{
    return !picker_->isHidden();
}

void DateFieldEditor::edit()
{
    if (isEditing())
        return;
    openPicker();
    if (emptyDate_) {
        beginChange(QVariant());
        // The moment the field was loaded empty or last cleared.
        dateValue_ = heldSeconds(FieldValueText::secondsFromDateTime(picker_->dateTime()));
        emptyDate_ = false;
        askDelegateToSave();
    }
    updateDateText();
}

void DateFieldEditor::openPicker()
{
    if (isEditing())
        return;
    typed_ = false;
    // Named as the field, as the placeholder it stands in for.
    picker_->setAccessibleName(accessibleName());
    shownMoment_ = picker_->dateTime();
    picker_->show();
    now_->setVisible(showNow_);
    dateText_->hide();
    // Set when first needed: the style reads the icon from an image file, which is slow the
    // first time, and a form shows many date fields of which few are edited.
    if (clear_->icon().isNull())
        clear_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clear_->show();
    picker_->setFocus(Qt::OtherFocusReason);
}

void DateFieldEditor::leaveEditMode()
{
    if (leaving_)
        return;
    leaving_ = true;
    // The keyboard focus stays on this field rather than passing to the next one.
    if (picker_->hasFocus())
        fakeView_->setFocus(Qt::OtherFocusReason);
    picker_->hide();
    now_->hide();
    clear_->hide();
    dateText_->show();
    leaving_ = false;
}

void DateFieldEditor::pickerChanged(const QDateTime& moment)
{
    if (loading_)
        return;
    // Return or leaving the picker reads its text back, to the minute it shows: an empty field
    // is still not given the moment it showed.
    if (emptyDate_ && !typed_ && std::abs(moment.secsTo(shownMoment_)) < 60)
        return;
    commit(typed_ ? typedMoment(moment) : moment);
}

QDateTime DateFieldEditor::typedMoment(const QDateTime& moment) const
{
    return FieldValueText::typedMoment(type(), moment);
}

void DateFieldEditor::commit(const QDateTime& moment)
{
    // The undo entry was made when the picker took the focus.
    setEdited(true);
    const double seconds = FieldValueText::secondsFromDateTime(moment);
    dateValue_ = heldSeconds(seconds);
    emptyDate_ = false;
    askDelegateToSave();
    updateDateText();
}

void DateFieldEditor::nowButton()
{
    loading_ = true;
    picker_->setDateTime(Clock::currentDateTime());
    loading_ = false;
    commit(picker_->dateTime());
}

void DateFieldEditor::clear()
{
    beginChange(object());
    dateText_->setText(QString());
    emptyDate_ = true;
    dateValue_ = -1;
    leaveEditMode();
    loading_ = true;
    picker_->setDateTime(Clock::currentDateTime());
    loading_ = false;
    askDelegateToSave();
}

void DateFieldEditor::tabOut(bool forward)
{
    leaveEditMode();
    // Moves on from this editor's place in the keyboard loop.
    suppressEdit_ = true;
    fakeView_->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    suppressEdit_ = false;
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QApplication::sendEvent(fakeView_, &tab);
}

QString DateFieldEditor::shownText() const
{
    return dateText_->text();
}

void DateFieldEditor::updateDateText()
{
    if (emptyDate_) {
        dateText_->setText(QString());
        return;
    }
    const QDateTime moment = FieldValueText::dateTimeFromSeconds(dateValue_);
    const QLocale locale;
    dateText_->setText(FieldValueText::shortMomentText(type(), moment, locale));
}

void DateFieldEditor::setForPrint(bool on)
{
    if (on)
        clear_->hide();
}

void DateFieldEditor::resizeDateField()
{
    const double x = kLabelX + labelWidth() + kGap;
    textWidth_ = FormGeometry::dateTextWidthForPrint(x, textWidth_, width(), preferredTextWidth());
    layoutEditor();
}

void DateFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    dateText_->setFont(look.textFont);
    picker_->setFont(look.textFont);
    dateText_->setTextColor(look.textColor);
    dateText_->setShadow(look.textShadow);
    dateText_->setShadowColor(look.textShadowColor);
    dateText_->setShowsEdges(look.showsEdges);
    dateText_->setRectColor(look.labelColor);
    now_->setRectColor(look.labelColor);
    now_->setTextColor(look.labelColor);
    now_->setShowsEdges(true);
}

void DateFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double x = kLabelX + labelW + kGap;
    FormGeometry::TextLineInput in = labelLineInput();
    const QString shown = shownText().isEmpty() ? QStringLiteral(" ") : shownText();
    in.valueHeight = wrappedHeight(shown, dateText_->font(), textWidth_ - 7);
    in.valueIsOneLine = isOneLine(shown, dateText_->font(), in.valueHeight);
    in.minimumValueHeight = 18;
    const FormGeometry::TextLineFrames f = FormGeometry::textLineLayout(in);
    placeLabel(f);
    const int valueHeight = int(std::ceil(f.valueHeight));
    dateText_->setGeometry(int(x), int(f.valueTop), int(textWidth_), valueHeight);
    const QSize nowSize = now_->sizeHint();
    const QSize clearSize = clear_->sizeHint();
    const bool nowShown = !now_->isHidden() || showNow_;
    // Now and Clear stay on the row: on a narrow one (a field beside another) the picker gives
    // way, down to what its text needs, and past that the buttons keep to the right edge.
    const int right = width() - kRightMargin;
    const int buttons = (nowShown ? nowSize.width() + 6 : 0) + clearSize.width() + 6;
    const int pickerWidth = std::max(
        std::min(std::max(int(textWidth_), picker_->sizeHint().width()), right - int(x) - buttons),
        picker_->minimumSizeHint().width());
    picker_->setGeometry(int(x), int(f.valueTop), pickerWidth, valueHeight);
    fakeView_->move(int(x), int(f.valueTop));
    const int clearX =
        std::min(int(x) + pickerWidth + buttons - clearSize.width(), right - clearSize.width());
    now_->setGeometry(clearX - 6 - nowSize.width(),
                      int(f.valueTop + (valueHeight - nowSize.height()) / 2), nowSize.width(),
                      nowSize.height());
    clear_->setGeometry(clearX, int(f.valueTop + (valueHeight - clearSize.height()) / 2 + 2),
                        clearSize.width(), clearSize.height());
    setViewHeight(f.height);
}

#include "moc_DateFieldEditor.cpp"
