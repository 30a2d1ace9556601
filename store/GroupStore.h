#pragma once

#include "FieldDefinition.h"
#include "GroupEntry.h"
#include "RecordDict.h"
#include "SQLiteHelper.h"
#include "SmartRule.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class RecordStore;
class StoreCore;
class StructureStore;

// Plain and smart groups: the `groups` table and the two lists kept in step with its rows.
// Plain groups in GroupStore.cpp, smart groups in GroupStoreSmart.cpp; the rules are matched by
// SmartGroupMatcher and kept in step with the fields by SmartRuleUpkeep.
class GroupStore {
public:
    GroupStore(const GroupStore&) = delete;
    GroupStore& operator=(const GroupStore&) = delete;

    // As handed out (member records) and as stored; one list object each for the life of the
    // store object, always of the same length and order.
    const GroupList& groups() const { return groupsArray_; }
    const GroupList& lowLevelGroups() const { return lowLevelGroups_; }
    // Fills both lists from the file; expects them empty.
    void loadGroupsTable();

    // Positions count from 0 in both lists. Every operation writes the file first and changes
    // the lists only after the write succeeded.
    bool createGroup(const QString& name, const RecordList& records, qint64 index);
    bool deleteGroup(qint64 index);
    bool deleteAllGroups();
    // `group`: an entry of groups().
    bool renameGroup(const GroupEntry& group, const QString& name);
    // Plain groups only; records already in the group are skipped.
    bool insertRecords(const RecordList& records, qint64 groupIndex);
    bool removeRecords(const RecordList& records, qint64 groupIndex);
    bool removeRecordsFromAllGroups(const RecordList& records);
    // Every group once, each by its current position and name, in the new order.
    bool setGroupsOrder(const QList<GroupOrderEntry>& order);
    // 1970-01-01 when no group has the name or the file cannot be read.
    QDateTime dateForGroupName(const QString& name) const;
    // Dates every group with `date` (a merged copy's groups carry its sync date).
    bool setGroupsDate(const QDateTime& date);

    // A new smart group has no members until it is rebuilt.
    bool createSmartGroup(const QString& name, const QList<SmartRule>& rules, qint64 index,
                          int match);
    // `group`: an entry of groups(). Members are not recomputed.
    bool editSmartGroup(const GroupEntry& group, int match, const QList<SmartRule>& rules,
                        const QString& name);
    void rebuildSmartGroupAtIndex(qint64 index);
    // `stored`: an entry of lowLevelGroups().
    void rebuildSmartGroup(const GroupEntry& stored);
    void checkRecordForAllSmartGroups(const RecordPtr& record);
    void removeRecordsFromAllSmartGroups(const RecordList& records);
    // The rules of the group at that position (empty for a plain group); nothing outside.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupAtIndex(qint64 index) const;
    // The rules of the first group with exactly that name.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupName(const QString& name) const;
    // True, writing nothing, when an equal rule is there already.
    bool insertRule(const SmartRule& rule, const GroupEntry& stored);

protected:
    // Members are records of the record list; rules name fields of the structure.
    GroupStore(const StoreCore& core, const StructureStore& structure, const RecordStore& records);
    ~GroupStore() = default;

    GroupList groupsArray_;
    GroupList lowLevelGroups_;

private:
    // The hooks of the record and structure operations below.
    friend class RecordStore;
    friend class StructureStore;

    void checkRuleFromSmartGroupsForFieldID(qint64 fieldId);
    void deleteRuleFromSmartGroupsForFieldID(qint64 fieldId);
    // Remaps the rules on a choose field on the open transaction; false when a write failed.
    bool updateSmartGroupRulesForPickerField(qint64 fieldId, const QStringList& oldItems,
                                             const QStringList& newItems, SqlConnection& db,
                                             QList<QPair<qsizetype, QList<SmartRule>>>& remapped);
    // The rows of `records` are gone: drop them from every group.
    void forgetDeletedRecordsInGroups(const RecordList& records);

    // Group steps.
    void createGroupsTable() const;
    bool readGroupsTable(GroupList& stored, QList<qint64>& rowIds) const;
    bool renumberGroups(GroupList& stored, const QList<qint64>& rowIds);
    static bool updateGroupRow(qint64 position, const SqlAssignments& assignments,
                               SqlConnection& db);
    static bool setArrayForGroup(const GroupEntry& stored, SqlConnection& db);
    bool setArrayForGroup(qsizetype index, const GroupEntry& replacement);
    // Takes the records out of the handed-out members of every plain (or smart) group.
    void dropHandedOutRecords(const RecordList& records, bool smartGroups);
    void renumberGroupLists();
    static qsizetype indexOfGroup(const GroupEntry& group, const GroupList& list);
    bool insertGroup(GroupEntry stored, GroupEntry handedOut, qint64 index);
    bool renameGroupAtIndex(qsizetype index, const QString& name);
    bool removeRecordWithIDs(const QSet<qint64>& recordIds, qsizetype index);

    // Smart-group steps.
    // The records of `records` that pass each group's rules, in their order.
    static QList<RecordList> filterRecords(const RecordList& records,
                                           const QList<const GroupEntry*>& groups);
    static RecordList checkRecords(const RecordList& records, const GroupEntry& stored);
    void rebuildAllSmartGroups();
    bool setRulesForGroup(qsizetype index, const QList<SmartRule>& rules);
    // Drops the rules that no longer fit their field (only those on `field` when given) and
    // gives an emptied group the default rule; true when a rule was dropped.
    bool validateSmartGroup(qsizetype index, const FieldDefinition* field);
    void applyRemappedRules(const QList<QPair<qsizetype, QList<SmartRule>>>& remapped);

    const StoreCore& core_;
    const StructureStore& structure_;
    const RecordStore& records_;
};
