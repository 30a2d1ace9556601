#include "DatabaseDocument.h"

#include <QSet>

DatabaseDocument::DatabaseDocument(const QString& bundlePath, QObject* parent)
    : QObject(parent), bundlePath_(bundlePath), store_(std::make_shared<DBManager>())
{
}

DatabaseDocument::~DatabaseDocument() = default;

QUndoStack* DatabaseDocument::undoStack(Section section)
{
    return section == Section::Use ? &useStack_ : &structureStack_;
}

bool DatabaseDocument::read(DBManager& store, const QString& bundlePath)
{
    return store.openDB(bundlePath) && store.loadDbData();
}

qint64 DatabaseDocument::addRecord(const RecordValues& values)
{
    const qint64 id = store_->addRecordToDb(values);
    if (id >= 0) {
        emit recordsInserted({id});
        // A new record may join smart groups.
        emit groupsChanged();
    }
    return id;
}

bool DatabaseDocument::addRecords(const QList<RecordValues>& records)
{
    QSet<qint64> before;
    for (qint64 id : store_->recordIDs())
        before.insert(id);
    if (!store_->addRecordsToDb(records))
        return false;
    QList<qint64> added;
    for (qint64 id : store_->recordIDs()) {
        if (!before.contains(id))
            added.append(id);
    }
    if (!added.isEmpty()) {
        emit recordsInserted(added);
        emit groupsChanged();
    }
    return true;
}

bool DatabaseDocument::modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& values,
                                          qint64 recordId)
{
    if (!store_->modifyRecordFields(fieldIds, values, recordId))
        return false;
    if (store_->recordIndexForID(recordId) < 0)
        return true;
    emit recordsChanged({recordId});
    emit groupsChanged();
    return true;
}

bool DatabaseDocument::deleteRecords(const QList<qint64>& recordIds)
{
    if (recordIds.isEmpty())
        return true;
    if (!store_->deleteRecordWithIDs(recordIds))
        return false;
    emit recordsRemoved(recordIds);
    emit groupsChanged();
    return true;
}

void DatabaseDocument::recordsWereChanged(const QList<qint64>& recordIds)
{
    if (!recordIds.isEmpty())
        emit recordsChanged(recordIds);
}

void DatabaseDocument::structureWasChanged()
{
    emit structureChanged();
}

void DatabaseDocument::groupsWereChanged()
{
    emit groupsChanged();
}

void DatabaseDocument::appearanceWasChanged()
{
    emit appearanceChanged();
}

bool DatabaseDocument::reloadFromDisk()
{
    // A trial read first, so a damaged bundle leaves the views' data alone; the views keep
    // their pointer to the one store object, which then reads again in place.
    DBManager trial;
    if (!read(trial, bundlePath_))
        return false;
    const bool ok = read(*store_, bundlePath_);
    useStack_.clear();
    structureStack_.clear();
    emit reloaded();
    return ok;
}

#include "moc_DatabaseDocument.cpp"
