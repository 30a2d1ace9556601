/*
 * Shows one record as a popup dialog: a two-column table with each field's label and its value as
 * text, built once in the constructor and not editable or selectable. The value text comes from
 * displayText with the sync purpose, and the dialog deletes itself when it closes.
 */
#include "RecordPopOver.h"

#include "Clock.h"
#include "FieldDisplayText.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

RecordPopOver::RecordPopOver(const FieldStructure& fields, const QHash<qint64, QVariant>& values,
                             QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    // The creator keeps no ownership once it is shown; closing, also by clicking outside the
    // popup, destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(int(fields.size()), 2, this);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The clock is read once, so every date field fills its empty parts with the same instant.
    const double now = Clock::now();
    for (int row = 0; row < fields.size(); ++row) {
        const FieldDefinition& field = fields.at(row);
        table_->setItem(row, 0, new QTableWidgetItem(field.name));
        table_->setItem(row, 1,
                        new QTableWidgetItem(valueText(field, values.value(field.id), now)));
    }
    table_->resizeColumnToContents(0);
    layout->addWidget(table_);
    resize(360, 320);
}

QString RecordPopOver::valueText(const FieldDefinition& field, const QVariant& value, double now)
{
    return displayText(field, value, TextPurpose::Sync, {.now = now});
}

#include "moc_RecordPopOver.cpp"
