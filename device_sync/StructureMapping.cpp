#include "StructureMapping.h"

#include "CalculationToken.h"
#include "CsvValueReader.h"
#include "DatabaseDocument.h"
#include "FieldDisplayText.h"
#include "FieldType.h"
#include "StructureStore.h"
#include "ValueConversions.h"

#include <QHash>

#include <algorithm>

namespace {

// A value as a CSV export writes it; empty for one that says nothing (an unticked box, a
// number 0, a picture, which has no text).
QString textOfValue(const FieldDefinition& field, const QVariant& value)
{
    if (field.type == FieldType::Image || field.type == FieldType::Separator)
        return {};
    if (field.type == FieldType::Checkbox &&
        !ValueConversions::boolNumberFromString(value.toString()))
        return {};
    // The store writes an empty number as 0.
    if (field.type == FieldType::Number &&
        ValueConversions::doubleNumberFromString(value.toString()) == 0)
        return {};
    return displayText(field, value, TextPurpose::Csv).trimmed();
}

bool holdsValue(const FieldDefinition& field, const QVariant& value)
{
    if (field.type == FieldType::Image)
        return value.toLongLong() > 0;
    return !textOfValue(field, value).isEmpty();
}

} // namespace

StructureMapping::StructureMapping(const FieldStructure& kept, const FieldStructure& dropped,
                                   const QHash<qint64, QString>& renamed)
    : kept_(kept)
{
    // Fields meet by name, unique in a database: each merged copy numbers its fields anew, so
    // one ID may name different fields in the two copies. The main field is always the main
    // field, whatever either side calls it.
    QHash<QString, const FieldDefinition*> droppedByName;
    const FieldDefinition* droppedMain = nullptr;
    for (const FieldDefinition& field : dropped) {
        if (field.type == FieldType::Main)
            droppedMain = &field;
        else
            droppedByName.insert(field.name, &field);
    }
    // A renamed field is met under its kept name only, and only where no field of the dropped
    // side already has that name.
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        const auto field = std::find_if(dropped.cbegin(), dropped.cend(),
                                        [&](const FieldDefinition& f) { return f.id == it.key(); });
        if (field == dropped.cend() || field->type == FieldType::Main ||
            droppedByName.contains(*it))
            continue;
        droppedByName.remove(field->name);
        droppedByName.insert(*it, &*field);
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const FieldDefinition& field = kept.at(i);
        keptMap_.append({i, field.id});
        const FieldDefinition* match =
            field.type == FieldType::Main ? droppedMain : droppedByName.value(field.name);
        const bool same = match && compatibleFields(field, *match);
        if (same)
            droppedMap_.append({i, match->id});
        droppedFields_.append(match);
        sameInDropped_.append(same);
    }
    // What the dropped structure has and the kept one lacks: its values have nowhere to go. A
    // calculation is worked out anew and holds nothing of its own.
    for (const FieldDefinition& field : dropped)
        if (field.type != FieldType::Main && field.type != FieldType::Calculation &&
            !droppedFields_.contains(&field))
            droppedOnly_.append(&field);
    carriesEveryValue_ = droppedOnly_.isEmpty() && !sameInDropped_.contains(false);
}

QHash<qint64, qint64> StructureMapping::newIds(bool ofKept) const
{
    QHash<qint64, qint64> ids;
    for (qsizetype i = 0; i < keptMap_.size(); ++i) {
        const FieldDefinition* from = ofKept ? &kept_.at(i) : droppedFields_.at(i);
        if (from)
            ids.insert(from->id, keptMap_.at(i).newId);
    }
    return ids;
}

bool StructureMapping::holdsValue(qsizetype position, const QVariant& value) const
{
    return ::holdsValue(kept_.at(position), value);
}

bool StructureMapping::fieldHoldsValue(const FieldDefinition& field, const QVariant& value)
{
    return ::holdsValue(field, value);
}

QVariant StructureMapping::droppedValue(qsizetype position, const RecordDict& record,
                                        const RecordDict* partner, bool* lost,
                                        bool* fromPartner) const
{
    const FieldDefinition& field = kept_.at(position);
    const FieldDefinition* from = droppedFields_.at(position);
    if (sameInDropped_.at(position))
        return record.value(from->id);
    // A calculation is worked out again in the merged copy: nothing to convert.
    if (from && field.type != FieldType::Calculation) {
        const QVariant value = record.value(from->id);
        if (std::optional<QVariant> converted = convertedValue(*from, field, value))
            return *converted;
        // The version taken has nothing in a field of the same kind (a choice list grown
        // elsewhere): the other version's value would come back. A field of another type may
        // have lost its value to the change of type, which the other version still holds.
        if (from->type == field.type && !::holdsValue(*from, value))
            return emptyValue(field.type);
        if (lost && ::holdsValue(*from, value))
            *lost = true;
    }
    // A field the record's structure does not have, or holds in a form that does not carry:
    // the kept side's version of the record still has its value.
    if (fromPartner)
        *fromPartner = partner != nullptr;
    return partner ? partner->value(field.id) : emptyValue(field.type);
}

std::optional<SmartRule> StructureMapping::ruleInMergedCopy(const SmartRule& rule,
                                                            bool ofKept) const
{
    std::optional<SmartRule> moved = ruleInKept(rule, ofKept);
    if (moved)
        moved->fieldId = keptMap_.at(moved->fieldId).newId;
    return moved;
}

std::optional<SmartRule> StructureMapping::ruleInKept(const SmartRule& rule, bool ofKept) const
{
    for (qsizetype i = 0; i < kept_.size(); ++i) {
        const FieldDefinition* from = ofKept ? &kept_.at(i) : droppedFields_.at(i);
        if (!from || from->id != rule.fieldId)
            continue;
        SmartRule moved = rule;
        moved.fieldId = i;
        if (ofKept || sameInDropped_.at(i))
            return moved;
        const FieldDefinition& to = kept_.at(i);
        if (to.type != from->type)
            return std::nullopt;
        if (to.type == FieldType::Choose) {
            const QVariantList oldItems = from->structure.toList();
            const qint64 at = wholeNumberFromValue(rule.value);
            if (at < 0 || at >= oldItems.size())
                return std::nullopt;
            const qsizetype now = to.structure.toList().indexOf(oldItems.at(at));
            if (now < 0)
                return std::nullopt;
            moved.value = qint64(now);
        } else if (to.type == FieldType::Calculation) {
            return std::nullopt;
        }
        return moved;
    }
    return std::nullopt;
}

QStringList StructureMapping::lostFields(const RecordDict& record) const
{
    if (carriesEveryValue_)
        return {};
    QStringList names;
    for (qsizetype i = 0; i < kept_.size(); ++i) {
        bool lost = false;
        if (droppedFields_.at(i) && !sameInDropped_.at(i))
            droppedValue(i, record, nullptr, &lost);
        if (lost)
            names.append(kept_.at(i).name);
    }
    for (const FieldDefinition* field : droppedOnly_)
        if (::holdsValue(*field, record.value(field->id)))
            names.append(field->name);
    return names;
}

bool StructureMapping::changesValues(const RecordDict& record) const
{
    // Asked of every record that goes over: where each value goes as it is, none changes.
    if (carriesEveryValue_)
        return false;
    for (const FieldDefinition* field : droppedOnly_)
        if (::holdsValue(*field, record.value(field->id)))
            return true;
    for (qsizetype i = 0; i < kept_.size(); ++i) {
        const FieldDefinition* from = droppedFields_.at(i);
        const FieldDefinition& field = kept_.at(i);
        if (field.type == FieldType::Calculation || field.type == FieldType::Separator)
            continue;
        // The record's time may name a version of another copy that holds a value here.
        if (!from)
            return true;
        if (sameInDropped_.at(i))
            continue;
        const QVariant value = record.value(from->id);
        if (!::holdsValue(*from, value))
            continue;
        bool lost = false;
        const QVariant taken = droppedValue(i, record, nullptr, &lost);
        if (lost || textOfValue(*from, value) != textOfValue(field, taken))
            return true;
    }
    return false;
}

bool StructureMapping::fail(const QString& text)
{
    errorText_ = text;
    return false;
}

bool StructureMapping::write(DatabaseDocument& merged, const StructureStore& keptStore)
{
    // A refused field would leave the merged copy short of a field and its values. Options go
    // over as the kept copy stores them, not in the form they were read in.
    const QHash<qint64, QVariant> stored = keptStore.storedFieldStructures();
    QList<StructureStore::NewField> added;
    QList<qsizetype> addedAt;
    for (qsizetype i = 0; i < kept_.size(); ++i) {
        const FieldDefinition& field = kept_.at(i);
        if (field.type == FieldType::Main) {
            if (!merged.setFieldLabel(field.name, 1))
                return fail(
                    tr("The field “%1” cannot be added to the merged copy.").arg(field.name));
            keptMap_[i].newId = 1;
            continue;
        }
        QVariant options = field.structure;
        const auto it = stored.constFind(field.id);
        if (it != stored.constEnd() &&
            meaningOfOptions(field.type, *it) == meaningOfOptions(field.type, field.structure))
            options = *it;
        added.append({field.name, field.type, options});
        addedAt.append(i);
    }
    // All in one write: each write of its own would open the file and commit anew. Where that
    // write is refused, one field at a time tells which field it was.
    QList<qint64> ids = added.isEmpty() ? QList<qint64>() : merged.addFields(added);
    for (qsizetype k = 0; ids.size() != added.size() && k < added.size(); ++k) {
        const qint64 id =
            merged.addField(added.at(k).label, added.at(k).type, added.at(k).structure);
        if (id < 0)
            return fail(
                tr("The field “%1” cannot be added to the merged copy.").arg(added.at(k).label));
        ids.append(id);
    }
    for (qsizetype k = 0; k < addedAt.size(); ++k)
        keptMap_[addedAt.at(k)].newId = ids.at(k);
    QHash<qint64, qint64> newIds;
    for (qsizetype i = 0; i < kept_.size(); ++i)
        newIds.insert(kept_.at(i).id, keptMap_.at(i).newId);
    for (FieldMapEntry& entry : droppedMap_)
        entry.newId = keptMap_.at(entry.position).newId;
    return writeFormulas(merged, newIds) && writeOrder(merged);
}

bool StructureMapping::writeFormulas(DatabaseDocument& merged, const QHash<qint64, qint64>& newIds)
{
    // Formulas name fields by ID, and the IDs have changed.
    for (const FieldDefinition& field : kept_) {
        if (field.type != FieldType::Calculation)
            continue;
        Formula formula = CalculationToken::listFromStructure(field.structure);
        for (CalculationToken& token : formula) {
            if (token.kind == CalculationToken::Field)
                token.fieldId = newIds.value(token.fieldId, 0);
        }
        if (!merged.setFieldLabel(field.name, newIds.value(field.id),
                                  CalculationToken::toStructure(formula)))
            return fail(tr("The field “%1” cannot be added to the merged copy.").arg(field.name));
    }
    return true;
}

bool StructureMapping::writeOrder(DatabaseDocument& merged)
{
    FieldOrder order;
    for (qsizetype i = 0; i < kept_.size();) {
        const qint64 id = keptMap_.at(i).newId;
        if (i + 1 < kept_.size() && sharesRow(kept_.at(i + 1), kept_.at(i))) {
            const qint64 next = keptMap_.at(i + 1).newId;
            order.append({id, i + 1, next});
            order.append({next, i + 2, id});
            i += 2;
        } else {
            // A field alone keeps the "none" it had (-1 or 0).
            order.append({id, i + 1, kept_.at(i).adjacent < 0 ? -1 : 0});
            ++i;
        }
    }
    if (!merged.setFieldsOrder(order))
        return fail(tr("The field order of the merged copy cannot be written."));
    return true;
}

// --- Comparing and listing -------------------------------------------------------------------

namespace {

// Where each field stands among the others: the stored positions may have gaps.
QList<qsizetype> fieldRanks(const FieldStructure& structure)
{
    QList<qsizetype> order(structure.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&structure](qsizetype x, qsizetype y) {
        return structure.at(x).index < structure.at(y).index;
    });
    QList<qsizetype> rank(structure.size());
    for (qsizetype r = 0; r < order.size(); ++r)
        rank[order.at(r)] = r;
    return rank;
}

} // namespace

QVariant StructureMapping::meaningOfOptions(FieldType type, const QVariant& options)
{
    // As the store reads them: nothing is an empty list, and an empty list of a field with a
    // show flag has the flag on.
    const QVariant list = options.isValid() ? options : QVariant(QVariantList{});
    if (fieldTypeTraits(type).hasOptionFlag && list.typeId() == QMetaType::QVariantList &&
        list.toList().isEmpty())
        return QVariantList{true};
    return list;
}

bool StructureMapping::equalStructures(const FieldStructure& a, const FieldStructure& b)
{
    if (a.size() != b.size())
        return false;
    const QList<qsizetype> aRanks = fieldRanks(a);
    const QList<qsizetype> bRanks = fieldRanks(b);
    // -1 and 0 both say "no field beside this one".
    const auto neighbour = [](qint64 adjacent) { return adjacent < 1 ? 0 : adjacent; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FieldDefinition& f = a.at(i);
        const FieldDefinition& g = b.at(i);
        if (f.name != g.name || f.type != g.type ||
            meaningOfOptions(f.type, f.structure) != meaningOfOptions(g.type, g.structure) ||
            aRanks.at(i) != bRanks.at(i) || neighbour(f.adjacent) != neighbour(g.adjacent))
            return false;
    }
    return true;
}

QString StructureMapping::iconForFieldType(FieldType type)
{
    switch (type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
        return QStringLiteral("SmallTextField");
    case FieldType::Number:
        return QStringLiteral("NumberField");
    case FieldType::Date:
        return QStringLiteral("DateField");
    case FieldType::Time:
        return QStringLiteral("TimeField");
    case FieldType::DateTime:
        return QStringLiteral("DateTimeField");
    case FieldType::Image:
        return QStringLiteral("ImageField");
    case FieldType::Choose:
        return QStringLiteral("PickerField");
    case FieldType::Separator:
        return QStringLiteral("SeparatorField");
    case FieldType::Calculation:
        return QStringLiteral("CalculationField");
    case FieldType::Email:
        return QStringLiteral("EmailField");
    case FieldType::Link:
        return QStringLiteral("LinkField");
    case FieldType::Checkbox:
        return QStringLiteral("CheckboxField");
    case FieldType::Password:
        return QStringLiteral("PasswordField");
    case FieldType::Phone:
        return QStringLiteral("PhoneField");
    default:
        return {};
    }
}

bool StructureMapping::sharesRow(const FieldDefinition& field, const FieldDefinition& previous)
{
    return field.adjacent >= 1 && field.adjacent == previous.id && previous.adjacent == field.id;
}

QList<StructureRow> StructureMapping::structureRows(const FieldStructure& structure)
{
    QList<StructureRow> rows;
    for (qsizetype i = 0; i < structure.size(); ++i) {
        const FieldDefinition& field = structure.at(i);
        const StructureRowField cell{iconForFieldType(field.type), field.name};
        if (i > 0 && sharesRow(field, structure.at(i - 1)) && rows.last().size() == 1)
            rows.last().append(cell);
        else
            rows.append(StructureRow{cell});
    }
    return rows;
}

bool StructureMapping::compatibleFields(const FieldDefinition& kept, const FieldDefinition& dropped)
{
    if (kept.type != dropped.type)
        return false;
    if (kept.type == FieldType::Calculation || kept.type == FieldType::Choose)
        return kept.structure == dropped.structure;
    return true;
}

namespace {

// A field whose value is the text typed into it.
bool holdsText(FieldType type)
{
    switch (fieldTypeTraits(type).editor) {
    case FieldEditorKind::TextLine:
    case FieldEditorKind::LargeText:
    case FieldEditorKind::Contact:
    case FieldEditorKind::Password:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QVariant> StructureMapping::convertedValue(const FieldDefinition& from,
                                                         const FieldDefinition& to,
                                                         const QVariant& value)
{
    const QString text = textOfValue(from, value);
    if (text.isEmpty())
        return std::nullopt;
    if (holdsText(to.type))
        return QVariant(text);
    switch (to.type) {
    case FieldType::Number:
        if (const std::optional<double> number = CsvValueReader::number(text))
            return QVariant(ValueConversions::numberText(*number));
        return std::nullopt;
    case FieldType::Choose: {
        const qsizetype index = to.chooseItems().indexOf(text);
        if (index >= 0)
            return QVariant(qint64(index));
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariant StructureMapping::emptyValue(FieldType type)
{
    switch (fieldTypeTraits(type).storage) {
    case FieldStorage::TextPair:
        return QVariantList{QString(), QString()};
    case FieldStorage::Picture:
        return qint64(0);
    case FieldStorage::Choice:
        return qint64(-1);
    case FieldStorage::Password:
        return QVariantMap{{QStringLiteral("t"), QString()}, {QStringLiteral("s"), false}};
    default:
        return QString();
    }
}
