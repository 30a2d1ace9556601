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

// Where the keys change along a sorted list: true at each row whose key differs from the key of
// the row before it, and at row 0.
using KeyChanges = std::vector<bool>;

// Sorts `records` by the field `fieldId` of `type`: -1 and -2 are the creation and modification
// times (of `type` CreationTime and ModificationTime); `items` are a choice field's items. Types
// kept in their order leave the records as they are. `changes`, when given, are where the keys
// change in the sorted list, or empty when that is not known (numbers that are no numbers, or a
// type kept in its order).
void sort(RecordList& records, qint64 fieldId, FieldType type, const QStringList& items,
          bool descending, KeyChanges* changes = nullptr);
// What `sort` by the same field in the other direction gives for `records`, which it sorted and
// whose key changes are `changes`: the runs of equal keys in reverse, each run's records in their
// order. Reads no key; `changes` become those of the new order.
void reverseOrder(RecordList& records, KeyChanges& changes);

// The key of a value of a field sorted as a number.
double numberKey(FieldType fieldType, const QVariant& value);
// A text's key: case-folded, in place when the text is not shared.
QString foldedText(QString text);

} // namespace SortKeys
