#pragma once

#include "RecordDict.h"

#include <QSet>
#include <QString>

class GroupTable;
class RecordStore;
class StoreCore;

// Plain groups and their members: the records a person put in a group, stored by record ID
// in the group's row and handed out as the store's own records.
class PlainGroupStore {
public:
    PlainGroupStore(const PlainGroupStore&) = delete;
    PlainGroupStore& operator=(const PlainGroupStore&) = delete;

    // Positions count from 0, as in GroupTable's lists.
    [[nodiscard]] bool createGroup(const QString& name, const RecordList& records, qint64 index);
    // Records already in the group are skipped.
    [[nodiscard]] bool insertRecords(const RecordList& records, qint64 groupIndex);
    [[nodiscard]] bool removeRecords(const RecordList& records, qint64 groupIndex);
    [[nodiscard]] bool removeRecordsFromAllGroups(const RecordList& records);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    // Members are records of the record list.
    PlainGroupStore(const StoreCore& core, const RecordStore& records, GroupTable& table);
    ~PlainGroupStore() = default;

private:
    friend class GroupTable;

    // After the rows were read: the member records of every plain group; with `prune`, the
    // members without a record are dropped from the file.
    void handOutMembers(bool prune);
    bool removeRecordWithIDs(const QSet<qint64>& recordIds, qsizetype index);

    const StoreCore& core_;
    const RecordStore& records_;
    GroupTable& table_;
};
