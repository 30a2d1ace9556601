#pragma once

#include "GroupEntry.h"
#include "RecordDict.h"
#include "SQLiteHelper.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class PlainGroupStore;
class RecordStore;
class SmartGroupStore;
class StoreCore;

// The list of groups, plain and smart: the `groups` table, whose row `id` is the group's
// position, and the two lists kept in step with its rows (as stored and as handed out). It
// orders, names, dates and removes groups; what a group holds is the business of
// PlainGroupStore (members) and SmartGroupStore (rules), which change the lists through it.
class GroupTable {
public:
    GroupTable(const GroupTable&) = delete;
    GroupTable& operator=(const GroupTable&) = delete;

    // As handed out (member records) and as stored; one list object each for the life of the
    // store object, always of the same length and order.
    const GroupList& groups() const { return groupsArray_; }
    const GroupList& lowLevelGroups() const { return lowLevelGroups_; }
    // Fills both lists from the file; expects them empty.
    void loadGroupsTable();

    // Positions count from 0 in both lists. Every operation writes the file first and changes
    // the lists only after the write succeeded.
    [[nodiscard]] bool deleteGroup(qint64 index);
    [[nodiscard]] bool deleteAllGroups();
    // `group`: an entry of groups().
    [[nodiscard]] bool renameGroup(const GroupEntry& group, const QString& name);
    // Every group once, each by its current position and name, in the new order.
    [[nodiscard]] bool setGroupsOrder(const QList<GroupOrderEntry>& order);
    // 1970-01-01 when no group has the name or the file cannot be read.
    QDateTime dateForGroupName(const QString& name) const;
    // Dates every group with `date` (a merged copy's groups carry its sync date).
    [[nodiscard]] bool setGroupsDate(const QDateTime& date);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    // The two kinds of group finish a load and follow deleted records.
    GroupTable(const StoreCore& core, PlainGroupStore& plainGroups, SmartGroupStore& smartGroups);
    ~GroupTable() = default;

    GroupList groupsArray_;
    GroupList lowLevelGroups_;

private:
    friend class PlainGroupStore;
    friend class SmartGroupStore;
    // The hook of the record operations.
    friend class RecordStore;

    // The rows of `records` are gone: drop them from every group.
    void forgetDeletedRecordsInGroups(const RecordList& records);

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

    static QSet<const RecordDict*> recordSet(const RecordList& records);
    static void removeRecordsIn(RecordList& list, const QSet<const RecordDict*>& gone);

    const StoreCore& core_;
    PlainGroupStore& plainGroups_;
    SmartGroupStore& smartGroups_;
};
