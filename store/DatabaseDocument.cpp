/*
 * Keeps one bundle's store as a shared DBManager and turns each edit a window asks for into a call
 * on the matching part of that store: records, groups, structure, sorting, dates or appearance. On
 * success it emits a signal so views can refresh. The small helpers groupsWritten,
 * structureWritten and appearanceWritten map a bool result to the matching signal and pass the
 * result through. initialRead hands out a callable that opens the bundle and loads every record
 * without touching the document itself. The last section serves a bundle no window shows, and most
 * of its methods forward to the store without emitting anything.
 */
#include "DatabaseDocument.h"

#include "DisplaySettings.h"
#include "FileCopy.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QSet>

#include <utility>

// The store starts unbound: the path is only remembered, and nothing reads the bundle until
// initialRead()'s callable, read() or openStructure() runs.
DatabaseDocument::DatabaseDocument(const QString& bundlePath, QObject* parent)
    : QObject(parent), bundlePath_(bundlePath), store_(std::make_shared<DBManager>())
{
}

DatabaseDocument::~DatabaseDocument() = default;

QUndoStack* DatabaseDocument::undoStack(Section section)
{
    // Every section other than Use gets the structure stack.
    return section == Section::Use ? &useStack_ : &structureStack_;
}

bool DatabaseDocument::read(DBManager& store, const QString& bundlePath,
                            const DBManager::UpgradeProgress& progress)
{
    // The records are loaded only when the open succeeded. openDBToReadAll leaves out its own walk
    // through the records because loadDbData reads them all right after.
    return store.openDBToReadAll(bundlePath, progress) && store.records().loadDbData();
}

std::function<bool()> DatabaseDocument::initialRead(DBManager::UpgradeProgress progress) const
{
    // The lambda copies the shared pointer, the path and the callback and captures no `this`, so
    // it keeps the store alive and can run after the document is gone.
    return [store = store_, path = bundlePath_, progress = std::move(progress)] {
        return read(*store, path, progress);
    };
}

// --- Records -------------------------------------------------------------------------------

qint64 DatabaseDocument::addRecord(const RecordValues& values)
{
    // The store sets joinedGroups when the new record was placed in a group; groupsChanged is
    // emitted only then. A negative ID means failure, and nothing is emitted.
    bool joinedGroups = false;
    const qint64 id = store_->records().addRecordToDb(values, &joinedGroups);
    if (id >= 0) {
        emit recordsInserted({id});
        if (joinedGroups)
            emit groupsChanged();
    }
    return id;
}

bool DatabaseDocument::addRecords(const QList<RecordValues>& records, const QList<qint64>& ids)
{
    // New records go at the end of the store's list.
    const qsizetype before = store_->records().dbData().size();
    bool joinedGroups = false;
    if (!store_->records().addRecordsToDb(records, ids, &joinedGroups))
        return false;
    QList<qint64> added;
    const RecordList& all = store_->records().dbData();
    // The store appends, so the IDs of the new records are the entries from `before` on. For
    // example, with 10 records before and 3 added, indices 10 to 12 give the three IDs. When the
    // store succeeds but adds nothing, no signal is sent and true is still returned.
    for (qsizetype i = before; i < all.size(); ++i)
        added.append(all.at(i)->recId);
    if (!added.isEmpty()) {
        emit recordsInserted(added);
        if (joinedGroups)
            emit groupsChanged();
    }
    return true;
}

bool DatabaseDocument::modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& values,
                                          qint64 recordId)
{
    const RecordStore::FieldsSave save =
        store_->records().saveRecordFields(fieldIds, values, recordId);
    // Rows saved with a picture file missing are still a change the views must show.
    if (save.saved && store_->records().recordIndexForID(recordId) >= 0) {
        // This is sent only when the rows were written and the record is still in the store's
        // list.
        emit recordsChanged({recordId});
        if (save.groupsChanged)
            emit groupsChanged();
    }
    // A save whose rows were written but whose pictures were not placed still emits
    // recordsChanged, yet it answers false.
    return save.saved && save.picturesPlaced;
}

bool DatabaseDocument::deleteRecords(const QList<qint64>& recordIds)
{
    // An empty list succeeds without touching the store or emitting anything.
    if (recordIds.isEmpty())
        return true;
    if (!store_->records().deleteRecordWithIDs(recordIds))
        return false;
    emit recordsRemoved(recordIds);
    // This is emitted after every successful delete, since the removed records may have been group
    // members.
    emit groupsChanged();
    return true;
}

void DatabaseDocument::setRecordValue(qint64 recordId, qint64 fieldId, const QVariant& value)
{
    // An ID unknown to the store is ignored silently, with no signal sent.
    if (!store_->records().recordDataForID(recordId))
        return;
    store_->records().setData(value, fieldId, recordId);
    emit recordsChanged({recordId});
}

void DatabaseDocument::recordsWereChanged(const QList<qint64>& recordIds)
{
    // An empty list emits nothing.
    if (!recordIds.isEmpty())
        emit recordsChanged(recordIds);
}

// --- Groups --------------------------------------------------------------------------------

bool DatabaseDocument::groupsWritten(bool ok)
{
    // On success it emits groupsChanged; on failure it only returns false.
    if (ok)
        emit groupsChanged();
    return ok;
}

bool DatabaseDocument::setGroupsDate(const QDateTime& date)
{
    return store_->groupTable().setGroupsDate(date);
}

bool DatabaseDocument::createGroup(const QString& name, const RecordList& records, qint64 index)
{
    return groupsWritten(store_->plainGroups().createGroup(name, records, index));
}

bool DatabaseDocument::createSmartGroup(const QString& name, const QList<SmartRule>& rules,
                                        qint64 index, int match)
{
    if (!store_->smartGroups().createSmartGroup(name, rules, index, match))
        return false;
    // The members are computed only after the group and its rules were written, at the same index
    // the group was created at.
    store_->smartGroups().rebuildSmartGroupAtIndex(index);
    return groupsWritten(true);
}

bool DatabaseDocument::editSmartGroup(const GroupEntry& group, int match,
                                      const QList<SmartRule>& rules, const QString& name)
{
    // `group` is an entry of the store's list, which the edit may replace.
    const GroupList& groups = store_->groupTable().groups();
    // The position is found before the edit, because the edit may replace the entry that `group`
    // refers to. It matches by address or by name, and the first match wins. When nothing matches,
    // the edit still runs and groupsChanged is still emitted, but no rebuild happens.
    qsizetype index = -1;
    for (qsizetype i = 0; i < groups.size() && index < 0; ++i)
        if (&groups.at(i) == &group || groups.at(i).name == group.name)
            index = i;
    if (!store_->smartGroups().editSmartGroup(group, match, rules, name))
        return false;
    if (index >= 0)
        store_->smartGroups().rebuildSmartGroupAtIndex(index);
    return groupsWritten(true);
}

bool DatabaseDocument::renameGroup(const GroupEntry& group, const QString& name)
{
    return groupsWritten(store_->groupTable().renameGroup(group, name));
}

bool DatabaseDocument::deleteGroup(qint64 index)
{
    return groupsWritten(store_->groupTable().deleteGroup(index));
}

bool DatabaseDocument::deleteAllGroups()
{
    return groupsWritten(store_->groupTable().deleteAllGroups());
}

bool DatabaseDocument::setGroupsOrder(const QList<GroupOrderEntry>& order)
{
    return groupsWritten(store_->groupTable().setGroupsOrder(order));
}

bool DatabaseDocument::addRecordsToGroup(const RecordList& records, qint64 groupIndex)
{
    return groupsWritten(store_->plainGroups().insertRecords(records, groupIndex));
}

bool DatabaseDocument::removeRecordsFromGroup(const RecordList& records, qint64 groupIndex)
{
    return groupsWritten(store_->plainGroups().removeRecords(records, groupIndex));
}

bool DatabaseDocument::removeRecordsFromAllGroups(const RecordList& records)
{
    return groupsWritten(store_->plainGroups().removeRecordsFromAllGroups(records));
}

// --- Structure -----------------------------------------------------------------------------

bool DatabaseDocument::structureWritten(bool ok)
{
    // On success it emits structureChanged.
    if (ok)
        emit structureChanged();
    return ok;
}

qint64 DatabaseDocument::addField(const QString& label, FieldType type, const QVariant& options,
                                  FieldOrder& fieldsOrder, qint64 wantedId)
{
    const qint64 id =
        store_->structure().addDbFieldLabel(label, type, options, fieldsOrder, wantedId);
    // The signal helper's result is ignored here; the ID itself, or -1, tells the caller whether
    // the field was added.
    structureWritten(id >= 0);
    return id;
}

QList<qint64> DatabaseDocument::addFields(const QList<StructureStore::NewField>& fields)
{
    const QList<qint64> ids = store_->structure().addDbFieldLabels(fields);
    // An empty list of IDs counts as failure, so no signal is sent.
    structureWritten(!ids.isEmpty());
    return ids;
}

qint64 DatabaseDocument::addField(const QString& label, FieldType type, const QVariant& options)
{
    // An empty field order is passed in, and wantedId takes its default from the declaration.
    FieldOrder none;
    return addField(label, type, options, none);
}

bool DatabaseDocument::deleteField(qint64 fieldId, DeletedFieldValues* keep)
{
    return structureWritten(store_->structure().deletedbFieldAtIndex(fieldId, keep));
}

bool DatabaseDocument::restoreFieldValues(qint64 fieldId, const DeletedFieldValues& kept)
{
    const bool ok = store_->structure().restoreFieldValues(fieldId, kept);
    // Every record is reported changed, whether or not the restore succeeded.
    recordsWereChanged(store_->records().recordIDs());
    return ok;
}

bool DatabaseDocument::setFieldsOrder(const FieldOrder& order)
{
    return structureWritten(store_->structure().setFieldsOrder(order));
}

bool DatabaseDocument::setFieldLabel(const QString& label, qint64 fieldId)
{
    return structureWritten(store_->structure().setdbFieldLabel(label, fieldId));
}

bool DatabaseDocument::setFieldLabel(const QString& label, qint64 fieldId, const QVariant& options)
{
    return structureWritten(store_->structure().setdbFieldLabel(label, fieldId, options));
}

bool DatabaseDocument::setChooseFieldLabel(const QString& label, qint64 fieldId,
                                           const QStringList& items, bool remapValues)
{
    if (!store_->structure().setdbChooseFieldLabel(label, fieldId, items, remapValues))
        return false;
    // The label, items and remapping are all written before any signal is sent. groupsChanged
    // follows only when values were remapped.
    structureWritten(true);
    if (remapValues)
        emit groupsChanged(); // rules on the field were remapped
    return true;
}

bool DatabaseDocument::setFieldHeight(qint64 fieldId, qint64 height)
{
    const FieldDefinition* field = store_->structure().fieldDictionaryForID(fieldId);
    if (!field)
        return false;
    // The height is stored as the first element of the field's structure list. For example, [40,
    // x] with height 60 becomes [60, x], and an empty list becomes [60]. It is written back under
    // the field's unchanged name, and no structureChanged is emitted.
    QVariantList structure = field->structure.toList();
    if (structure.isEmpty())
        structure.append(height);
    else
        structure[0] = height;
    return store_->structure().setdbFieldLabel(field->name, field->id, structure);
}

bool DatabaseDocument::rebuildCalculations()
{
    const bool ok = store_->calculations().rebuildAllCalculation();
    // A document of its own (a merged copy) has no one to tell: its records' IDs are not listed.
    if (isSignalConnected(QMetaMethod::fromSignal(&DatabaseDocument::recordsChanged)))
        recordsWereChanged(store_->records().recordIDs());
    return ok;
}

bool DatabaseDocument::setColumnWidth(qint64 fieldId, qint64 width)
{
    if (!store_->structure().setdbFieldListViewColSize(width, fieldId))
        return false;
    // columnChanged is emitted only after a successful write.
    emit columnChanged(fieldId);
    return true;
}

bool DatabaseDocument::setColumnHidden(qint64 fieldId, bool hidden)
{
    if (!store_->structure().setdbFieldListViewHidden(hidden, fieldId))
        return false;
    emit columnChanged(fieldId);
    return true;
}

// --- Sorting, dates, appearance ------------------------------------------------------------

bool DatabaseDocument::setSortingParameters(const SortingParameters& parameters)
{
    if (!store_->appearance().setSortingParameters(parameters))
        return false;
    // sortingChanged follows only a successful write.
    emit sortingChanged();
    return true;
}

bool DatabaseDocument::setEditDate(const QDateTime& date)
{
    if (!store_->datesAndIcon().setEditDate(date))
        return false;
    // A failed write emits nothing.
    emit editDateChanged();
    return true;
}

bool DatabaseDocument::setDateFieldsShown(bool shown)
{
    if (!store_->appearance().setCreateEditDateDisplay(shown))
        return false;
    // The signal carries the new value, so listeners do not need to read it back.
    emit dateFieldsShownChanged(shown);
    return true;
}

bool DatabaseDocument::appearanceWritten(bool ok)
{
    // On success it emits appearanceChanged.
    if (ok)
        emit appearanceChanged();
    return ok;
}

bool DatabaseDocument::setLabelFont(const std::optional<FontValue>& font)
{
    return appearanceWritten(store_->appearance().setLabelFont(font));
}

bool DatabaseDocument::setTextFont(const std::optional<FontValue>& font)
{
    return appearanceWritten(store_->appearance().setTextFont(font));
}

bool DatabaseDocument::setLabelColor(const QColor& color)
{
    return appearanceWritten(store_->appearance().setLabelColor(color));
}

bool DatabaseDocument::setTextColor(const QColor& color)
{
    return appearanceWritten(store_->appearance().setTextColor(color));
}

bool DatabaseDocument::setLabelShadow(bool shadow)
{
    return appearanceWritten(store_->appearance().setLabelShadow(shadow));
}

bool DatabaseDocument::setTextShadow(bool shadow)
{
    return appearanceWritten(store_->appearance().setTextShadow(shadow));
}

bool DatabaseDocument::setLabelShadowColor(const QColor& color)
{
    return appearanceWritten(store_->appearance().setLabelShadowColor(color));
}

bool DatabaseDocument::setTextShadowColor(const QColor& color)
{
    return appearanceWritten(store_->appearance().setTextShadowColor(color));
}

bool DatabaseDocument::setFieldEdges(bool edges)
{
    return appearanceWritten(store_->appearance().setFieldEdges(edges));
}

bool DatabaseDocument::setBackgroundMode(qint64 mode)
{
    return appearanceWritten(store_->appearance().setBackgroundMode(mode));
}

bool DatabaseDocument::setBackgroundColor(const QColor& color)
{
    return appearanceWritten(store_->appearance().setBackgroundColor(color));
}

bool DatabaseDocument::setBackgroundImage(const QImage& image)
{
    return appearanceWritten(store_->appearance().setBackgroundImage(image));
}

// --- The bundle ----------------------------------------------------------------------------

void DatabaseDocument::renameBundle(const QString& newName)
{
    store_->renameDB(newName);
    // The path is read back from the store, which builds it from the new name.
    bundlePath_ = store_->dbPath();
}

// --- A bundle no window shows ----------------------------------------------------------------

bool DatabaseDocument::openStructure()
{
    // This is the full open, with an upgrade of old files and no progress callback, and it loads
    // the structure but not the records.
    return store_->openDB(bundlePath_);
}

bool DatabaseDocument::appendRecordsUnloaded(
    qsizetype count, const std::function<void(qsizetype, QVariantList&, double&)>& fill)
{
    // Records are appended through the callback `fill` without being loaded into the store's list.
    return store_->records().appendRecordsUnloaded(count, fill);
}

bool DatabaseDocument::setCreationDate(const QDateTime& date)
{
    return store_->datesAndIcon().setCreationDate(date);
}

bool DatabaseDocument::setIcon(const QImage& icon)
{
    return store_->datesAndIcon().setIcon(icon);
}

bool DatabaseDocument::readRecords()
{
    // It reads every record of an already opened store.
    return store_->records().loadDbData();
}

void DatabaseDocument::takeWrittenRecords(RecordList records)
{
    // The store takes over records that were already written to the file.
    store_->records().takeWrittenRecords(std::move(records));
}

bool DatabaseDocument::takeWrittenRecords(RecordList known, const QList<qint64>& readIds)
{
    // The store takes `known` together with the IDs that were read, and answers whether it could.
    return store_->records().takeWrittenRecords(std::move(known), readIds);
}

std::optional<QList<qsizetype>> DatabaseDocument::copyRecordRows(
    const QString& sourceBundle, const QList<RecordRowCopy::Column>& columns,
    const QList<RecordRowCopy::Row>& rows, const RecordRowCopy::SourceRead* read)
{
    // It returns the row indices the store reports, or nothing on failure.
    return store_->records().copyRecordRows(sourceBundle, columns, rows, read);
}

bool DatabaseDocument::restoreRowsAsHeld(const QString& sourceBundle,
                                         const QList<RecordRowCopy::Column>& columns,
                                         const QList<RecordRowCopy::Row>& rows)
{
    return store_->records().restoreRowsAsHeld(sourceBundle, columns, rows);
}

bool DatabaseDocument::createDates()
{
    // It creates the table that holds the dates and the icon.
    return store_->datesAndIcon().createGeneralInfoTable();
}

bool DatabaseDocument::setDisplaySettings(const DisplaySettings& settings)
{
    // The settings are written straight to the bundle path. The three signals cover the dates, the
    // display of the date fields and the look, all of which the settings can change.
    if (!DisplaySettingsStore::write(store_->dbPath(), settings))
        return false;
    emit editDateChanged();
    emit dateFieldsShownChanged(settings.createEditDateDisplay);
    emit appearanceChanged();
    return true;
}

qint64 DatabaseDocument::copyPictureIn(const QString& picture, const QString& fullResolution,
                                       PictureTransfer transfer)
{
    // The files may come from a copy made elsewhere: a link there is no picture, whatever it
    // points at.
    const auto bringIn = [transfer](const QString& from, const QString& to) {
        // Share uses FileCopy::shareFile and every other mode uses copyFile.
        return transfer == PictureTransfer::Share ? FileCopy::shareFile(from, to)
                                                  : FileCopy::copyFile(from, to);
    };
    // Each picture gets a new ID from the store, and its file is named after that ID.
    const qint64 id = store_->records().uniqueImageID();
    if (!bringIn(picture, store_->imagePath(id)))
        return -1;
    const QFileInfo full(fullResolution);
    // The full-resolution file is optional: it is brought in only when it is a regular file and
    // not a symbolic link. A failure in either transfer returns -1.
    if (full.isFile() && !full.isSymLink() &&
        !bringIn(fullResolution, store_->fullResolutionImagePath(id)))
        return -1;
    return id;
}

bool DatabaseDocument::setSyncDate(const QDateTime& date)
{
    // It writes the sync date through the dates part, with no signal sent.
    return store_->datesAndIcon().setSyncDate(date);
}

bool DatabaseDocument::setCreationSeconds(double seconds)
{
    return store_->datesAndIcon().setCreationSeconds(seconds);
}

bool DatabaseDocument::setSyncHistory(const QList<double>& dates)
{
    // The whole list of sync dates is handed to the store in one call.
    return store_->datesAndIcon().setSyncHistory(dates);
}

#include "moc_DatabaseDocument.cpp"
