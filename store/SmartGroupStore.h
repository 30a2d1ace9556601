#pragma once

#include "FieldDefinition.h"
#include "GroupEntry.h"
#include "RecordDict.h"
#include "SmartRule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class GroupTable;
class RecordStore;
class SqlConnection;
class StoreCore;
class StructureStore;

// Smart groups: their rules, stored in the group's row, and their members, the records that
// pass the rules, kept only in memory and current record by record. The rules are matched by
// SmartGroupMatcher and kept in step with the fields by SmartRuleUpkeep.
class SmartGroupStore {
public:
    SmartGroupStore(const SmartGroupStore&) = delete;
    SmartGroupStore& operator=(const SmartGroupStore&) = delete;

    // A new smart group has no members until it is rebuilt.
    [[nodiscard]] bool createSmartGroup(const QString& name, const QList<SmartRule>& rules,
                                        qint64 index, int match);
    // `group`: an entry of groups(). Members are not recomputed.
    [[nodiscard]] bool editSmartGroup(const GroupEntry& group, int match,
                                      const QList<SmartRule>& rules, const QString& name);
    void rebuildSmartGroupAtIndex(qint64 index);
    // `stored`: an entry of lowLevelGroups().
    void rebuildSmartGroup(const GroupEntry& stored);
    // Whether the record joined or left a group.
    bool checkRecordForAllSmartGroups(const RecordPtr& record);
    void removeRecordsFromAllSmartGroups(const RecordList& records);
    // The rules of the group at that position (empty for a plain group); nothing outside.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupAtIndex(qint64 index) const;
    // The rules of the first group with exactly that name.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupName(const QString& name) const;
    // True, writing nothing, when an equal rule is there already.
    [[nodiscard]] bool insertRule(const SmartRule& rule, const GroupEntry& stored);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    // Members are records of the record list; rules name fields of the structure.
    SmartGroupStore(const StoreCore& core, const StructureStore& structure,
                    const RecordStore& records, GroupTable& table);
    ~SmartGroupStore() = default;

private:
    friend class GroupTable;
    // The hooks of the structure operations below.
    friend class StructureStore;

    void checkRuleFromSmartGroupsForFieldID(qint64 fieldId);
    void deleteRuleFromSmartGroupsForFieldID(qint64 fieldId);
    // Remaps the rules on a choose field on the open transaction; false when a write failed.
    bool updateSmartGroupRulesForPickerField(qint64 fieldId, const QStringList& oldItems,
                                             const QStringList& newItems, SqlConnection& db,
                                             QList<QPair<qsizetype, QList<SmartRule>>>& remapped);
    void applyRemappedRules(const QList<QPair<qsizetype, QList<SmartRule>>>& remapped);

    // After the rows were read: with `validate`, drops the rules that no longer fit their
    // field and reports the groups; then computes every smart group's members.
    void rulesLoaded(bool validate);
    // The records of `records` that pass each group's rules, in their order.
    static QList<RecordList> filterRecords(const RecordList& records,
                                           const QList<const GroupEntry*>& groups);
    static RecordList checkRecords(const RecordList& records, const GroupEntry& stored);
    void rebuildAllSmartGroups();
    bool setRulesForGroup(qsizetype index, const QList<SmartRule>& rules);
    // Drops the rules that no longer fit their field (only those on `field` when given) and
    // gives an emptied group the default rule; true when a rule was dropped.
    bool validateSmartGroup(qsizetype index, const FieldDefinition* field);

    const StoreCore& core_;
    const StructureStore& structure_;
    const RecordStore& records_;
    GroupTable& table_;
};
