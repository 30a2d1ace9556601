// Groups and smart groups. The structure and record operations call in here; until the
// groups are built these hooks keep both group lists empty and write nothing.
#include "DBManager.h"

#include "SqlConnection.h"

void DBManager::loadGroupsTable()
{
    // Called only after a complete, successful read of the records, so pruning members whose
    // record is missing is safe here.
}

bool DBManager::removeRecordsFromAllGroups(const RecordList& records)
{
    Q_UNUSED(records);
    return true;
}

void DBManager::removeRecordsFromAllSmartGroups(const RecordList& records)
{
    Q_UNUSED(records);
}

void DBManager::checkRecordForAllSmartGroups(const RecordPtr& record)
{
    Q_UNUSED(record);
}

void DBManager::checkRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    // Rule validation must never write when the structure was not loaded (structureLoaded()).
    Q_UNUSED(fieldId);
}

void DBManager::deleteRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    Q_UNUSED(fieldId);
}

bool DBManager::updateSmartGroupRulesForPickerField(qint64 fieldId, const QStringList& oldItems,
                                                    const QStringList& newItems, SqlConnection& db)
{
    Q_UNUSED(fieldId);
    Q_UNUSED(oldItems);
    Q_UNUSED(newItems);
    Q_UNUSED(db);
    return true;
}

void DBManager::forgetDeletedRecordsInGroups(const RecordList& records)
{
    // The rows are gone already. Should the plain groups' rows fail to be rewritten, the next
    // load prunes the missing members; the handed-out lists must drop the records either way.
    removeRecordsFromAllGroups(records);
    removeRecordsFromAllSmartGroups(records);
}
