/*
 * Shows when a record was created and last modified as two label-and-value rows, with the base
 * title label hidden. Both setters go through formatted(), so an invalid date clears its row
 * instead of keeping the value shown before. applyLook() gives the row labels the form's label
 * look, shadow included, and the values its text font and colour. layoutEditor() derives the row
 * height from the fonts and sets the editor's height from it.
 */
#include "CreatedModifiedFieldEditor.h"

#include "FieldType.h"

#include <QFontMetricsF>
#include <QLocale>

CreatedModifiedFieldEditor::CreatedModifiedFieldEditor(QWidget* parent)
    : FieldEditor(FieldType::CreationTime, parent)
{
    // Each row has its own label, so the field title would only repeat them.
    titleLabel_->hide();
    createdLabel_ = new QLabel(tr("Created:"), this);
    modifiedLabel_ = new QLabel(tr("Modified:"), this);
    for (QLabel* label : {createdLabel_, modifiedLabel_})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    created_ = new QLabel(this);
    modified_ = new QLabel(this);
    // This runs last because layoutEditor() reads the fonts of createdLabel_ and created_.
    layoutEditor();
}

QString CreatedModifiedFieldEditor::formatted(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // The pattern is fixed, and only the month name comes from the locale: day without a leading
    // zero, full month, four-digit year, three spaces, then 24-hour time.
    return QLocale().toString(date, QStringLiteral("d MMMM yyyy   HH:mm"));
}

void CreatedModifiedFieldEditor::setCreatedDate(const QDateTime& date)
{
    created_->setText(formatted(date));
}

void CreatedModifiedFieldEditor::setModifiedDate(const QDateTime& date)
{
    // A time the formatter cannot write shows nothing rather than another record's time.
    modified_->setText(formatted(date));
}

QString CreatedModifiedFieldEditor::createdText() const
{
    return created_->text();
}

QString CreatedModifiedFieldEditor::modifiedText() const
{
    return modified_->text();
}

void CreatedModifiedFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    applyLabelLook(createdLabel_);
    applyLabelLook(modifiedLabel_);
    for (QLabel* value : {created_, modified_})
        applyTextLook(value, look.textFont, look.textColor);
}

void CreatedModifiedFieldEditor::layoutEditor()
{
    const double b = QFontMetricsF(createdLabel_->font()).height();
    const double v = QFontMetricsF(created_->font()).height() + 6;
    // The value gets 6 points of room around its text. For example, a label font 16 high and a
    // value font 14 high give v = 20, so line = 20.
    const double line = std::max(b, v);
    const double labelW = labelWidth();
    const double x = kLabelX + labelW + kGap;
    // The value width never drops below 20, even when the editor is narrower than the label and
    // margins.
    const double valueW = std::max(20.0, width() - x - kRightMargin);
    // Two lines, 26 points above, 5 between and 26 below.
    createdLabel_->setGeometry(kLabelX, 26, int(labelW), int(std::ceil(line)));
    created_->setGeometry(int(x), 26, int(valueW), int(std::ceil(line)));
    modifiedLabel_->setGeometry(kLabelX, int(26 + line + 5), int(labelW), int(std::ceil(line)));
    modified_->setGeometry(int(x), int(26 + line + 5), int(valueW), int(std::ceil(line)));
    // With line = 20, the rows start at 26 and 51, the second row ends at 71, and the height is 40
    // + 57 = 97.
    setViewHeight(2 * line + 57);
}

#include "moc_CreatedModifiedFieldEditor.cpp"
