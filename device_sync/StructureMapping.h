#pragma once

#include "MergeResolver.h"

#include "FieldDefinition.h"
#include "FieldType.h"
#include "SmartRule.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class DatabaseDocument;
class StructureStore;
class RecordDict;

// The two structures of a merge: whether they are the same, how the structure dialog lists them,
// and the kept one written into the merged copy with the fields of both sides mapped onto their
// new IDs.
class StructureMapping {
    Q_DECLARE_TR_FUNCTIONS(DatabaseMerge)

public:
    // A field of one side whose values go into the merged copy.
    struct FieldMapEntry {
        qsizetype position = 0; // in the kept structure
        qint64 oldId = 0;
        qint64 newId = -1; // in the merged copy, once written
    };

    // `kept`: the structure the merged copy takes; `dropped`: the other side's, whose fields
    // meet the kept ones by name. Both outlive this object. `renamed`: by dropped field ID, the
    // name of the kept field it is (one side renamed it since the copies last met).
    StructureMapping(const FieldStructure& kept, const FieldStructure& dropped,
                     const QHash<qint64, QString>& renamed = {});

    // Writes the kept structure into the merged copy, options as `keptStore` stores them;
    // false, with errorText(), when a field or the order is refused.
    bool write(DatabaseDocument& merged, const StructureStore& keptStore);
    const QString& errorText() const { return errorText_; }

    // Once written: each field of the kept (`ofKept`) or the dropped structure that is a kept
    // field, its ID in that copy to its ID in the merged copy.
    QHash<qint64, qint64> newIds(bool ofKept) const;
    // Every field of the kept structure.
    const QList<FieldMapEntry>& keptMap() const { return keptMap_; }
    // The fields of the dropped structure that keep their values as they are.
    const QList<FieldMapEntry>& droppedMap() const { return droppedMap_; }

    // The value a record of the dropped side takes in the kept field at `position`: its own where
    // the field is the same; where its field has another type or other items, its value
    // converted when it reads as the kept type; otherwise the value of `partner`, its paired
    // record of the kept side, and empty without one. `lost` is set when the record had a value
    // that could not be carried.
    QVariant droppedValue(qsizetype position, const RecordDict& record, const RecordDict* partner,
                          bool* lost = nullptr, bool* fromPartner = nullptr) const;
    // Whether `value` of the kept field at `position` says something (a picture, a text).
    bool holdsValue(qsizetype position, const QVariant& value) const;
    // The same for a field of either side.
    static bool fieldHoldsValue(const FieldDefinition& field, const QVariant& value);
    // Whether every field of the dropped structure is a kept field that takes its values as
    // they are: then no record's values bear on how it goes into the merged copy.
    bool carriesEveryValue() const { return carriesEveryValue_; }
    // Whether the kept field at `position` takes the dropped side's values as they are.
    bool carriesOwnValue(qsizetype position) const { return sameInDropped_.at(position); }
    // A smart-group rule of the kept side (`ofKept`) or of the dropped side on the merged copy's
    // field: a choice follows its item's text; nothing when the kept structure has no field
    // that can hold the rule.
    std::optional<SmartRule> ruleInMergedCopy(const SmartRule& rule, bool ofKept) const;
    // The same, its field given by its position in the kept structure: rules of both sides
    // compare in this form before the merged copy is written.
    std::optional<SmartRule> ruleInKept(const SmartRule& rule, bool ofKept) const;
    // The fields whose value in `record`, of the dropped side, cannot be carried: kept fields
    // that cannot take it, and fields the kept structure lacks (by their dropped name).
    QStringList lostFields(const RecordDict& record) const;
    // Whether `record`, of the dropped side, may say something in the merged copy other than a
    // copy holding it under the same time: a value lost, read differently in a field of another
    // kind, or a kept field its structure lacks.
    bool changesValues(const RecordDict& record) const;

    // Equal names, types, options, positions and neighbours, field by field, each as it is
    // meant rather than as it happens to be stored.
    static bool equalStructures(const FieldStructure& a, const FieldStructure& b);
    static QVariant meaningOfOptions(FieldType type, const QVariant& options);
    static QList<StructureRow> structureRows(const FieldStructure& structure);
    static QString iconForFieldType(FieldType type);
    // `field` is shown beside `previous`: each names the other.
    static bool sharesRow(const FieldDefinition& field, const FieldDefinition& previous);
    // Same type, and for a calculation or choose field the same formula or items.
    static bool compatibleFields(const FieldDefinition& kept, const FieldDefinition& dropped);
    static QVariant emptyValue(FieldType type);
    // `value` of the field `from` as a value of `to`, read from its text as a CSV import reads
    // a cell; nothing when it does not read as one. An empty value reads as nothing too.
    static std::optional<QVariant> convertedValue(const FieldDefinition& from,
                                                  const FieldDefinition& to, const QVariant& value);

private:
    bool fail(const QString& text);
    bool writeFormulas(DatabaseDocument& merged, const QHash<qint64, qint64>& newIds);
    bool writeOrder(DatabaseDocument& merged);

    const FieldStructure& kept_;
    QList<FieldMapEntry> keptMap_;
    // By kept position: the dropped side's field of the same name, or null.
    QList<const FieldDefinition*> droppedFields_;
    QList<bool> sameInDropped_;
    QList<const FieldDefinition*> droppedOnly_; // dropped fields no kept field meets
    bool carriesEveryValue_ = false;
    QList<FieldMapEntry> droppedMap_;
    QString errorText_;
};
