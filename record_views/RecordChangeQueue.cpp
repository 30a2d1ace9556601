#include "RecordChangeQueue.h"

#include "CustomNumberFormatter.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "ImageCache.h"
#include "Pictures.h"
#include "RecordListDelegate.h"
#include "ValueConversions.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <cmath>

namespace {

// Whole seconds of a date handed in; nothing for no date.
std::optional<qint64> handedSeconds(const QVariant& value)
{
    const QDateTime moment = value.toDateTime();
    if (!value.isValid() || value.isNull() || !moment.isValid())
        return std::nullopt;
    return qint64(std::floor(moment.toMSecsSinceEpoch() / 1000.0));
}

std::optional<qint64> storedSeconds(FieldType fieldType, const QVariant& stored)
{
    if (fieldType == FieldType::DateTime) {
        // An empty half of a stored pair stands for now; now does not matter for equality of
        // a full pair, and a half-empty pair always counts as a change.
        const QVariantList pair = stored.toList();
        if (pair.value(0).toString().isEmpty() || pair.value(1).toString().isEmpty())
            return pair.value(0).toString().isEmpty() && pair.value(1).toString().isEmpty()
                       ? std::nullopt
                       : std::optional<qint64>(std::numeric_limits<qint64>::min());
        return FieldValueText::secondsFromPair(stored, 0);
    }
    const auto seconds = FieldValueText::secondsFromText(stored.toString());
    if (!seconds)
        return std::nullopt;
    return qint64(std::floor(*seconds));
}

} // namespace

RecordChangeQueue::RecordChangeQueue(RecordListDelegate* delegate) : delegate_(delegate) {}

void RecordChangeQueue::setStructure(const FieldStructure& structure)
{
    structure_ = structure;
    undo_.clear();
    redo_.clear();
}

void RecordChangeQueue::setRecords(const RecordList& records)
{
    records_ = records;
    if (undo_.isEmpty() && redo_.isEmpty())
        return;
    QSet<qint64> ids;
    ids.reserve(records_.size());
    for (const RecordPtr& record : records_)
        ids.insert(record->recId);
    const auto gone = [&ids](const UndoEntry& entry) { return !ids.contains(entry.recordId); };
    undo_.removeIf(gone);
    redo_.removeIf(gone);
}

const FieldDefinition* RecordChangeQueue::field(qint64 fieldId) const
{
    for (const FieldDefinition& f : structure_)
        if (f.id == fieldId)
            return &f;
    return nullptr;
}

int RecordChangeQueue::rowOf(qint64 recordId) const
{
    for (int i = 0; i < records_.size(); ++i)
        if (records_.at(i)->recId == recordId)
            return i;
    return -1;
}

bool RecordChangeQueue::unchanged(FieldType fieldType, const QVariant& stored,
                                  const QVariant& value, const CustomNumberFormatter& formatter,
                                  int chooseItems)
{
    switch (fieldType) {
    case FieldType::Number: {
        const std::optional<double> typed = formatter.numberFromString(value.toString());
        const QString storedText = stored.toString().trimmed();
        if (!typed || storedText.isEmpty())
            return !typed && storedText.isEmpty();
        return ValueConversions::doubleNumberFromString(storedText) == *typed;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return storedSeconds(fieldType, stored) == handedSeconds(value);
    case FieldType::Image:
        return false;
    case FieldType::Checkbox:
        return false;
    case FieldType::Choose: {
        Q_UNUSED(chooseItems);
        return FieldValueText::choiceIndex(stored) == value.toLongLong();
    }
    case FieldType::Password:
        return FieldValueText::passwordText(stored) == value.toString();
    default:
        return stored.toString() == value.toString();
    }
}

QVariant RecordChangeQueue::valueToWrite(const FieldDefinition& field, const QVariant& value) const
{
    switch (field.type) {
    case FieldType::Number: {
        const auto number =
            CustomNumberFormatter::forThisThread().numberFromString(value.toString());
        return number ? QLocale::c().toString(*number, 'f', QLocale::FloatingPointShortest)
                      : QString("");
    }
    case FieldType::Date:
    case FieldType::Time: {
        const auto seconds = handedSeconds(value);
        return seconds ? QString::number(*seconds) : QString("");
    }
    case FieldType::DateTime: {
        const auto seconds = handedSeconds(value);
        const QString text = seconds ? QString::number(*seconds) : QString("");
        return QVariantList{text, text};
    }
    case FieldType::Image: {
        const QVariantList list = value.toList();
        if (list.isEmpty() || qvariant_cast<QImage>(list.first()).isNull())
            return QVariantList{qint64(0)};
        return list.size() >= 2 ? QVariantList{list.at(0), list.at(1)} : QVariantList{list.at(0)};
    }
    case FieldType::Choose: {
        const qint64 index = value.toLongLong();
        return index >= field.chooseItems().size() ? qint64(-1) : index;
    }
    case FieldType::Checkbox:
        return value.isValid() && value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.isValid() ? value.toString() : QString("");
    }
}

QVariant RecordChangeQueue::oldValue(const FieldDefinition& field, const RecordDict& record) const
{
    const QVariant stored = record.value(field.id);
    switch (field.type) {
    case FieldType::Image: {
        const qint64 imageId = stored.toLongLong();
        if (imageId <= 0)
            return QVariantList{QVariant()};
        const QString path = delegate_->listViewImagePath(imageId);
        QVariantList pictures{Pictures::decodeFile(path)};
        const QString full = path + QStringLiteral("_FR");
        if (QFile::exists(full))
            pictures.append(Pictures::decodeFile(full));
        return pictures;
    }
    case FieldType::Password:
        return FieldValueText::passwordText(stored);
    default:
        return stored;
    }
}

bool RecordChangeQueue::setValue(int row, qint64 fieldId, const QVariant& value)
{
    if (row < 0 || row >= records_.size())
        return false;
    const FieldDefinition* f = field(fieldId);
    if (!f)
        return false;
    const RecordDict& record = *records_.at(row);
    const QVariant stored = record.value(fieldId);
    if (unchanged(f->type, stored, value, CustomNumberFormatter::forThisThread(),
                  int(f->chooseItems().size())))
        return false;
    const QVariant written = valueToWrite(*f, value);
    undo_.append({oldValue(*f, record), fieldId, record.recId});
    redo_.clear(); // a new edit: a later redo must not write an older value over it
    queue_.append({fieldId, FieldValue(*f, written)});
    if (f->type == FieldType::Number)
        queueCalculations(record, fieldId, written);
    save(record.recId);
    return true;
}

void RecordChangeQueue::queueCalculations(const RecordDict& record, qint64 numberId,
                                          const QVariant& number)
{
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
            if (token.fieldId == numberId)
                values.insert(key, number.toString());
            else
                values.insert(key, field(token.fieldId) ? record.value(token.fieldId).toString()
                                                        : QString(""));
        }
        queue_.append(
            {calc.id, FieldValue(calc, delegate_->listViewCalcExpression(formula, values))});
    }
}

bool RecordChangeQueue::save(qint64 recordId)
{
    if (queue_.isEmpty())
        return false;
    QList<qint64> ids;
    RecordValues values;
    for (const Change& change : std::as_const(queue_)) {
        ids.append(change.fieldId);
        values.append(change.value);
    }
    queue_.clear();
    return delegate_->listViewSaveRecord(recordId, ids, values);
}

bool RecordChangeQueue::step(QList<UndoEntry>& from, QList<UndoEntry>& to)
{
    if (from.isEmpty())
        return false;
    const UndoEntry entry = from.last();
    const int row = rowOf(entry.recordId);
    const FieldDefinition* f = field(entry.fieldId);
    if (row < 0 || !f)
        return false; // the record or the field has gone: the step stays
    const RecordDict& record = *records_.at(row);
    from.removeLast();
    to.append({oldValue(*f, record), entry.fieldId, entry.recordId});
    QVariant value = entry.oldValue;
    if (f->type == FieldType::Image) {
        const QVariantList list = value.toList();
        value = list.isEmpty() || !list.first().isValid() ? QVariantList{qint64(0)} : list;
    } else if (f->type == FieldType::Password) {
        value = value.toString();
    }
    queue_.append({entry.fieldId, FieldValue(*f, value)});
    if (f->type == FieldType::Number)
        queueCalculations(record, entry.fieldId, value);
    save(entry.recordId);
    return true;
}

bool RecordChangeQueue::undo()
{
    return step(undo_, redo_);
}

bool RecordChangeQueue::redo()
{
    return step(redo_, undo_);
}

void RecordChangeQueue::cleanUndoRedo()
{
    if (!delegate_->canCleanUndoRedo())
        return;
    undo_.clear();
    redo_.clear();
}
