/*
 * Turns a value handed in by a table cell into a record write. setValue checks it with unchanged,
 * converts it with valueToWrite and queues it, and for number fields also queues every calculation
 * field, recomputed by the delegate. save then hands all queued field ids and values to the
 * delegate in one call. The queue is empty again after each setValue that gets past the
 * comparison, whether or not the delegate accepts the write. The before values returned are read
 * from the record before save runs.
 */
#include "RecordChangeQueue.h"

#include "CustomNumberFormatter.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "RecordListDelegate.h"
#include "ValueConversions.h"

#include <QDateTime>

#include <cmath>

namespace {

// Whole seconds of a date handed in; nothing for no date.
std::optional<qint64> handedSeconds(const QVariant& value)
{
    const QDateTime moment = value.toDateTime();
    if (!value.isValid() || value.isNull() || !moment.isValid())
        return std::nullopt;
    // Flooring rather than truncating keeps moments before the epoch on whole seconds too: -1500
    // ms gives floor(-1.5) = -2, where integer division would give -1.
    return qint64(std::floor(moment.toMSecsSinceEpoch() / 1000.0));
}

std::optional<qint64> storedSeconds(FieldType fieldType, const QVariant& stored)
{
    if (fieldTypeTraits(fieldType).storage == FieldStorage::TextPair) {
        // An empty half of a stored pair stands for now; now does not matter for equality of
        // a full pair, and a half-empty pair always counts as a change.
        const QVariantList pair = stored.toList();
        // Both halves empty give nothing, which equals a handed-in empty date. The minimum qint64
        // used for one empty half lies far below any floor(ms / 1000) that handedSeconds can
        // return, so it never compares equal.
        if (pair.value(0).toString().isEmpty() || pair.value(1).toString().isEmpty())
            return pair.value(0).toString().isEmpty() && pair.value(1).toString().isEmpty()
                       ? std::nullopt
                       : std::optional<qint64>(std::numeric_limits<qint64>::min());
        return FieldValueText::secondsFromPair(stored, 0);
    }
    const auto seconds = FieldValueText::secondsFromText(stored.toString());
    if (!seconds)
        return std::nullopt;
    // Floored like handedSeconds so both sides meet at whole seconds: a stored 12.9 and a
    // handed-in 12400 ms both give 12 and count as unchanged.
    return qint64(std::floor(*seconds));
}

} // namespace

RecordChangeQueue::RecordChangeQueue(RecordListDelegate* delegate) : delegate_(delegate) {}

void RecordChangeQueue::setStructure(const FieldStructure& structure)
{
    structure_ = structure;
}

void RecordChangeQueue::setRecords(const RecordList& records)
{
    records_ = records;
}

const FieldDefinition* RecordChangeQueue::field(qint64 fieldId) const
{
    // A linear scan where the first field with the id wins. An id not in the structure gives
    // nullptr, and setValue then ignores the value.
    for (const FieldDefinition& f : structure_)
        if (f.id == fieldId)
            return &f;
    return nullptr;
}

bool RecordChangeQueue::unchanged(FieldType fieldType, const QVariant& stored,
                                  const QVariant& value, const CustomNumberFormatter& formatter,
                                  int chooseItems)
{
    switch (fieldTypeTraits(fieldType).editor) {
    case FieldEditorKind::Number: {
        const std::optional<double> typed = formatter.numberFromString(value.toString());
        const QString storedText = stored.toString().trimmed();
        // If either side has no number, they are equal only when both are empty: a typed ""
        // against a stored "  " is unchanged, while a typed "" against a stored "3" is a change.
        if (!typed || storedText.isEmpty())
            return !typed && storedText.isEmpty();
        // Compared as doubles, so a stored "2.50" and a typed 2.5 are unchanged although their
        // texts differ.
        return ValueConversions::doubleNumberFromString(storedText) == *typed;
    }
    case FieldEditorKind::Date:
        return storedSeconds(fieldType, stored) == handedSeconds(value);
    // Pictures and check boxes never count as unchanged, so every value handed in for them is
    // queued and written.
    case FieldEditorKind::Picture:
    case FieldEditorKind::Checkbox:
        return false;
    case FieldEditorKind::Choice: {
        Q_UNUSED(chooseItems);
        // The item count is not consulted; only the stored index and the handed-in index are
        // compared.
        return FieldValueText::choiceIndex(stored) == value.toLongLong();
    }
    case FieldEditorKind::Password:
        return FieldValueText::passwordText(stored) == value.toString();
    default:
        return stored.toString() == value.toString();
    }
}

QVariant RecordChangeQueue::valueToWrite(const FieldDefinition& field, const QVariant& value) const
{
    switch (fieldTypeTraits(field.type).editor) {
    case FieldEditorKind::Number: {
        const auto number =
            CustomNumberFormatter::forThisThread().numberFromString(value.toString());
        // Written in the C locale in shortest form, whatever locale the text was typed in, so 2.50
        // becomes "2.5". Text that does not parse is written as empty.
        return number ? QLocale::c().toString(*number, 'f', QLocale::FloatingPointShortest)
                      : QString("");
    }
    case FieldEditorKind::Date: {
        const auto seconds = handedSeconds(value);
        // The date is written as whole-second text, or as empty text for no date, and
        // storedValueForText then shapes it for the field's type.
        return FieldValueText::storedValueForText(field.type, seconds ? QString::number(*seconds)
                                                                      : QString(""));
    }
    case FieldEditorKind::Picture: {
        const QVariantList list = value.toList();
        // No list, or a null first picture, is stored as [0]. Otherwise only the first two entries
        // are kept and any further ones are dropped.
        if (list.isEmpty() || qvariant_cast<QImage>(list.first()).isNull())
            return QVariantList{qint64(0)};
        return list.size() >= 2 ? QVariantList{list.at(0), list.at(1)} : QVariantList{list.at(0)};
    }
    case FieldEditorKind::Choice: {
        const qint64 index = value.toLongLong();
        // An index past the last item is written as -1: with 3 items, 3 becomes -1 while 2 is
        // kept.
        return index >= field.chooseItems().size() ? qint64(-1) : index;
    }
    case FieldEditorKind::Checkbox:
        return value.isValid() && value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.isValid() ? value.toString() : QString("");
    }
}

QList<RecordFieldChange> RecordChangeQueue::setValue(int row, qint64 fieldId, const QVariant& value)
{
    // An out-of-range row or an unknown field writes nothing and returns an empty list, the same
    // as an unchanged value.
    if (row < 0 || row >= records_.size())
        return {};
    const FieldDefinition* f = field(fieldId);
    if (!f)
        return {};
    const RecordPtr record = records_.at(row);
    const QVariant stored = record->value(fieldId);
    if (unchanged(f->type, stored, value, CustomNumberFormatter::forThisThread(),
                  int(f->chooseItems().size())))
        return {};
    const QVariant written = valueToWrite(*f, value);
    queue_.append({fieldId, FieldValue(*f, written)});
    if (f->type == FieldType::Number)
        queueCalculations(*record, fieldId, written);
    // The values before are taken before the write changes the record.
    const auto imagePath = [this](qint64 imageId) { return delegate_->listViewImagePath(imageId); };
    QList<RecordFieldChange> changes;
    // Covers the handed-in field and each queued calculation. Before values come from the record,
    // which save has not changed yet; after values are the queued values.
    for (const Change& change : std::as_const(queue_)) {
        const FieldDefinition* changed = field(change.fieldId);
        changes.append(
            {change.fieldId,
             RecordEditCommand::writableValue(*changed, record->value(change.fieldId), imagePath),
             change.value.value});
    }
    // A refused write reports no changes, although save has already emptied the queue.
    if (!save(record->recId))
        return {};
    return changes;
}

void RecordChangeQueue::queueCalculations(const RecordDict& record, qint64 numberId,
                                          const QVariant& number)
{
    // The delegate decides whether this number field feeds calculations; when it does not, only
    // the number itself is written.
    if (!delegate_->listViewShouldRebuildCalculationFields(numberId))
        return;
    for (const FieldDefinition& calc : std::as_const(structure_)) {
        if (calc.type != FieldType::Calculation)
            continue;
        const Formula formula = CalculationToken::listFromStructure(calc.structure);
        QHash<QString, QString> values;
        for (const CalculationToken& token : formula) {
            if (token.kind != CalculationToken::Field)
                continue;
            const QString key = QString::number(token.fieldId);
            // The number's new value replaces its stored one, and other referenced fields use
            // their stored values. A calculation that reads another calculation therefore sees
            // that one's old result. Ids missing from the structure give empty text.
            if (token.fieldId == numberId)
                values.insert(key, number.toString());
            else
                values.insert(key, field(token.fieldId) ? record.value(token.fieldId).toString()
                                                        : QString(""));
        }
        // Every Calculation field in the structure is queued with its recomputed result, whether
        // or not its formula reads the number.
        queue_.append(
            {calc.id, FieldValue(calc, delegate_->listViewCalcExpression(formula, values))});
    }
}

bool RecordChangeQueue::save(qint64 recordId)
{
    // An empty queue means there is nothing to save, and this is reported as a failed save.
    if (queue_.isEmpty())
        return false;
    QList<qint64> ids;
    RecordValues values;
    for (const Change& change : std::as_const(queue_)) {
        ids.append(change.fieldId);
        values.append(change.value);
    }
    // Cleared before the delegate call, so a refused save leaves no stale changes behind for the
    // next setValue.
    queue_.clear();
    return delegate_->listViewSaveRecord(recordId, ids, values);
}
