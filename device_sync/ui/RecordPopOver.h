#pragma once

#include "FieldDefinition.h"

#include <QDialog>
#include <QVariant>

class QTableWidget;

// One whole record of a merge copy: a row per field, its label and its value as text. Closes
// when the user clicks elsewhere.
class RecordPopOver : public QDialog {
    Q_OBJECT
public:
    // `values` by field ID; a missing record gives the labels with empty values.
    RecordPopOver(const FieldStructure& fields, const QHash<qint64, QVariant>& values,
                  QWidget* parent);

    // A stored value as the pop-over shows it; `now` stands in for an empty part of a date and
    // time.
    static QString valueText(const FieldDefinition& field, const QVariant& value, double now);
    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_ = nullptr;
};
