/*
 * Shows one record as a pop-up, read-only table of field names and value texts, one row per field
 * in the structure's order. valueText turns each stored value into text according to the field's
 * type. A missing or null value, an unreadable value and any type it does not list show as an
 * empty cell.
 */
#include "RecordPopOver.h"

#include "CalculationResult.h"
#include "Clock.h"
#include "FieldType.h"
#include "FieldValueText.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

RecordPopOver::RecordPopOver(const FieldStructure& fields, const QHash<qint64, QVariant>& values,
                             QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    // The dialog frees itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(int(fields.size()), 2, this);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // One moment is taken for every row and passed to the date-and-time conversion.
    const double now = Clock::now();
    for (int row = 0; row < fields.size(); ++row) {
        const FieldDefinition& field = fields.at(row);
        table_->setItem(row, 0, new QTableWidgetItem(field.name));
        // A field with no entry in values gets an invalid QVariant, which shows as empty.
        table_->setItem(row, 1,
                        new QTableWidgetItem(valueText(field, values.value(field.id), now)));
    }
    table_->resizeColumnToContents(0);
    layout->addWidget(table_);
    resize(360, 320);
}

QString RecordPopOver::valueText(const FieldDefinition& field, const QVariant& value, double now)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale;
    switch (field.type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
    case FieldType::Number:
    case FieldType::Email:
    case FieldType::Link:
    case FieldType::Phone:
        return value.toString();
    case FieldType::Date:
    case FieldType::Time: {
        // Date and Time values are text holding seconds, and unreadable text shows as empty. Both
        // are shown in local time, with only the date part or only the time part.
        const auto seconds = FieldValueText::secondsFromText(value.toString());
        if (!seconds)
            return {};
        const QDateTime moment = FieldValueText::dateTimeFromSeconds(*seconds).toLocalTime();
        return field.type == FieldType::Date ? locale.toString(moment.date(), QLocale::ShortFormat)
                                             : locale.toString(moment.time(), QLocale::ShortFormat);
    }
    case FieldType::DateTime: {
        // A DateTime value is read together with the current moment; when no seconds come back,
        // the cell is empty.
        const auto seconds = FieldValueText::secondsFromPair(value, now);
        if (!seconds)
            return {};
        return locale.toString(FieldValueText::dateTimeFromSeconds(double(*seconds)).toLocalTime(),
                               QLocale::ShortFormat);
    }
    case FieldType::Choose: {
        // An index outside the field's items, a negative one included, shows as empty.
        const qint64 index = FieldValueText::choiceIndex(value);
        const QStringList items = field.chooseItems();
        return index >= 0 && index < items.size() ? items.at(index) : QString();
    }
    case FieldType::Separator:
        return QStringLiteral("--------");
    case FieldType::Calculation:
        return formatCalculationResult(value).shown();
    case FieldType::Checkbox:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case FieldType::Password:
        // A password shows a fixed mask when it is set and is empty otherwise; its text is never
        // shown.
        return FieldValueText::passwordText(value).isEmpty() ? QString() : QStringLiteral("•••••");
    default:
        return {};
    }
}
