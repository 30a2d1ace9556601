#pragma once

#include "FieldType.h"
#include "RecordDict.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The order of records by one field, from keys made straight from the records' packed values:
// texts case-folded into one buffer, numbers read from their digits, a value of any other kind
// through its QVariant. Texts compare as case-folded QStrings do (by UTF-16 code units), numbers
// as doubles; the order is stable, each comparison reversed for a descending order.
namespace SortKeys {

// Sorts `records` by the field `fieldId` of `type`: -1 and -2 are the creation and modification
// times (of `type` CreationTime and ModificationTime); `items` are a choice field's items. Types
// kept in their order leave the records as they are.
void sort(RecordList& records, qint64 fieldId, FieldType type, const QStringList& items,
          bool descending);

// The key of a value of a field sorted as a number.
double numberKey(FieldType fieldType, const QVariant& value);
// A text's key: case-folded, in place when the text is not shared.
QString foldedText(QString text);

} // namespace SortKeys
