/*
 * Builds the value editors a rule row shows: makeCriterionValueView picks one of four widgets from
 * a value item's kind, each wrapping one or two text fields or date pickers in a zero-margin row.
 * Every editor reports any change through valueEdited and exchanges its value as a QVariant: a
 * string or date-time for one field, a two-element list for two. Number fields keep their last
 * accepted text in a dynamic property that typing is checked against and setValue resets.
 */
#include "CriterionItemViews.h"

#include "Alert.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "TypedDateTimeEdit.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

// Keeps the last accepted text of a number field and puts it back when a change is refused.
void checkNumberTyping(QLineEdit* field)
{
    // Seeded with the starting text so the first edit has something to fall back to.
    field->setProperty("acceptedText", field->text());
    // textEdited fires only for user typing, so the setText calls below that restore the text do
    // not trigger another check.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString accepted = field->property("acceptedText").toString();
        switch (CustomNumberFormatter::forThisThread().typingCheck(text, accepted)) {
        case CustomNumberFormatter::TypingCheck::Accept:
            field->setProperty("acceptedText", text);
            return;
        case CustomNumberFormatter::TypingCheck::Refuse:
            field->setText(accepted);
            QApplication::beep();
            return;
        case CustomNumberFormatter::TypingCheck::DigitLimit:
            field->setText(accepted);
            // Over the digit limit the text is restored and the user is told why with an alert on
            // the field's window, instead of a beep.
            Alert::run({CustomNumberFormatter::digitLimitMessage(),
                        CustomNumberFormatter::digitLimitInformativeText()},
                       field->window());
            return;
        }
    });
}

QLineEdit* makeTextField(bool numbers, int width, const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setMinimumWidth(width);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (numbers)
        checkNumberTyping(field);
    return field;
}

QDateTimeEdit* makePicker(int style, int width, QWidget* parent)
{
    auto* picker = new TypedDateTimeEdit(parent);
    // Starts at the current moment, the same fallback setValue uses for an invalid date.
    picker->setDateTime(QDateTime::currentDateTime());
    picker->setMinimumWidth(width);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The editors' own formats: whole years, as a two-digit year would be put in another century.
    const QLocale locale;
    // Styles other than 0 to 2 keep the editor's default format and get no calendar; only the
    // styles with a date get a calendar pop-up.
    switch (style) {
    case 0:
        picker->setDisplayFormat(FieldValueText::typingFormat(FieldType::Date, locale));
        picker->setCalendarPopup(true);
        break;
    case 1:
        picker->setDisplayFormat(FieldValueText::typingFormat(FieldType::Time, locale));
        break;
    case 2:
        picker->setDisplayFormat(FieldValueText::typingFormat(FieldType::DateTime, locale));
        picker->setCalendarPopup(true);
        break;
    default:
        break;
    }
    return picker;
}

QLabel* makeAndLabel(QWidget* parent)
{
    auto* label = new QLabel(QCoreApplication::translate("CriterionItemViews", "And"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(54);
    return label;
}

QHBoxLayout* rowLayout(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void setText(QLineEdit* field, const QString& text)
{
    // The property is updated with the text, so a later refused edit falls back to this value
    // rather than the one before it.
    field->setText(text);
    field->setProperty("acceptedText", text);
}

QDateTime dateValue(const QVariant& value)
{
    const QDateTime date = value.toDateTime();
    // An invalid or missing date is shown as now.
    return date.isValid() ? date : QDateTime::currentDateTime();
}

} // namespace

CriterionTextFieldItem::CriterionTextFieldItem(bool numbers, QWidget* parent)
    : CriterionValueView(parent), field_(makeTextField(numbers, 150, tr("Value"), this))
{
    rowLayout(this)->addWidget(field_);
    // textChanged, unlike textEdited, also fires for setValue, so loading a value emits
    // valueEdited too.
    connect(field_, &QLineEdit::textChanged, this, &CriterionValueView::valueEdited);
}

QVariant CriterionTextFieldItem::value() const
{
    return field_->text();
}

void CriterionTextFieldItem::setValue(const QVariant& value)
{
    setText(field_, value.toString());
}

CriterionDoubleTextFieldItem::CriterionDoubleTextFieldItem(bool numbers, QWidget* parent)
    : CriterionValueView(parent), field1_(makeTextField(numbers, 100, tr("From"), this)),
      field2_(makeTextField(numbers, 100, tr("To"), this))
{
    QHBoxLayout* layout = rowLayout(this);
    layout->addWidget(field1_);
    // Both fields share one row with a fixed-width "And" label between them.
    layout->addWidget(makeAndLabel(this));
    layout->addWidget(field2_);
    connect(field1_, &QLineEdit::textChanged, this, &CriterionValueView::valueEdited);
    connect(field2_, &QLineEdit::textChanged, this, &CriterionValueView::valueEdited);
}

QVariant CriterionDoubleTextFieldItem::value() const
{
    // The order is from, then to; setValue reads the same positions.
    return QVariantList{field1_->text(), field2_->text()};
}

void CriterionDoubleTextFieldItem::setValue(const QVariant& value)
{
    const QVariantList pair = value.toList();
    // A short or non-list value leaves each missing field empty.
    setText(field1_, pair.value(0).toString());
    setText(field2_, pair.value(1).toString());
}

CriterionDateFieldItem::CriterionDateFieldItem(int style, QWidget* parent)
    : CriterionValueView(parent), picker_(makePicker(style, 150, this))
{
    rowLayout(this)->addWidget(picker_);
    // dateTimeChanged also fires when setDateTime changes the value, so setValue emits valueEdited
    // as well.
    connect(picker_, &QDateTimeEdit::dateTimeChanged, this, &CriterionValueView::valueEdited);
}

QVariant CriterionDateFieldItem::value() const
{
    return picker_->dateTime();
}

void CriterionDateFieldItem::setValue(const QVariant& value)
{
    picker_->setDateTime(dateValue(value));
}

CriterionDoubleDateFieldItem::CriterionDoubleDateFieldItem(int style, QWidget* parent)
    : CriterionValueView(parent), picker1_(makePicker(style, 120, this)),
      picker2_(makePicker(style, 120, this))
{
    QHBoxLayout* layout = rowLayout(this);
    layout->addWidget(picker1_);
    layout->addWidget(makeAndLabel(this));
    layout->addWidget(picker2_);
    connect(picker1_, &QDateTimeEdit::dateTimeChanged, this, &CriterionValueView::valueEdited);
    connect(picker2_, &QDateTimeEdit::dateTimeChanged, this, &CriterionValueView::valueEdited);
}

QVariant CriterionDoubleDateFieldItem::value() const
{
    return QVariantList{picker1_->dateTime(), picker2_->dateTime()};
}

void CriterionDoubleDateFieldItem::setValue(const QVariant& value)
{
    const QVariantList pair = value.toList();
    // Each side falls back to now on its own, so a one-element list still gives two valid dates.
    picker1_->setDateTime(dateValue(pair.value(0)));
    picker2_->setDateTime(dateValue(pair.value(1)));
}

CriterionValueView* makeCriterionValueView(const CriterionValueItem& item, QWidget* parent)
{
    switch (item.kind) {
    case CriterionKind::Text:
        return new CriterionTextFieldItem(item.numbers, parent);
    case CriterionKind::TwoTexts:
        return new CriterionDoubleTextFieldItem(item.numbers, parent);
    case CriterionKind::Date:
        return new CriterionDateFieldItem(item.style, parent);
    case CriterionKind::TwoDates:
        return new CriterionDoubleDateFieldItem(item.style, parent);
    // A plain node has no editor; callers get nullptr and must handle it.
    case CriterionKind::Node:
        break;
    }
    return nullptr;
}

#include "moc_CriterionItemViews.cpp"
