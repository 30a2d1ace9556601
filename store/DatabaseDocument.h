#pragma once

#include "DBManager.h"

#include <QList>
#include <QObject>
#include <QUndoStack>

#include <memory>
#include <optional>

struct DisplaySettings;

// One open database: its store object, the undo stacks of the window's two sections, and
// typed signals that tell the views what changed. Every change of the open database goes
// through a method here, which answers as the store does and signals what really changed;
// views read the store through the const accessor and follow the signals. A window's document
// lives on the main thread; the store object is handed to a worker only for the initial read,
// before any view uses it. One without a window (a sync merge's) lives on the thread using it.
class DatabaseDocument : public QObject {
    Q_OBJECT
public:
    enum class Section { Use, Structure };

    // `bundlePath`: the "<name>.cardexo" folder.
    explicit DatabaseDocument(const QString& bundlePath, QObject* parent = nullptr);
    ~DatabaseDocument() override;

    const DBManager& store() const { return *store_; }
    const QString& bundlePath() const { return bundlePath_; }
    QUndoStack* undoStack(Section section);

    // Opens and reads the bundle on the calling thread; for the initial read.
    static bool read(DBManager& store, const QString& bundlePath,
                     const DBManager::UpgradeProgress& progress = {});
    // The initial read, to run on a worker before any view reads the store; `progress` is told
    // how far an old file's picture conversion is, on the worker.
    std::function<bool()> initialRead(DBManager::UpgradeProgress progress = {}) const;
    // The initial read on the calling thread.
    bool read() { return initialRead()(); }

    // --- Records ---------------------------------------------------------------------------

    // Added rows are told (recordsInserted, and groupsChanged when one joined a smart group).
    [[nodiscard]] qint64 addRecord(const RecordValues& values);
    // `ids`: the ID each record takes (none: the next free ones, in order).
    [[nodiscard]] bool addRecords(const QList<RecordValues>& records,
                                  const QList<qint64>& ids = {});
    // Whether all was saved. Saved rows are told (recordsChanged, and groupsChanged when the
    // record joined or left a smart group) even when a picture file could not be moved in.
    [[nodiscard]] bool modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& values,
                                          qint64 recordId);
    [[nodiscard]] bool deleteRecords(const QList<qint64>& recordIds);
    // In memory only (a password shown or hidden in one record's cell).
    void setRecordValue(qint64 recordId, qint64 fieldId, const QVariant& value);
    // The store changed these records' values itself; tells the views.
    void recordsWereChanged(const QList<qint64>& recordIds);

    // --- Groups ----------------------------------------------------------------------------

    // Positions as the store counts them (from 0).
    [[nodiscard]] bool createGroup(const QString& name, const RecordList& records, qint64 index);
    [[nodiscard]] bool createSmartGroup(const QString& name, const QList<SmartRule>& rules,
                                        qint64 index, int match);
    [[nodiscard]] bool editSmartGroup(const GroupEntry& group, int match,
                                      const QList<SmartRule>& rules, const QString& name);
    [[nodiscard]] bool renameGroup(const GroupEntry& group, const QString& name);
    [[nodiscard]] bool deleteGroup(qint64 index);
    [[nodiscard]] bool deleteAllGroups();
    [[nodiscard]] bool setGroupsOrder(const QList<GroupOrderEntry>& order);
    [[nodiscard]] bool addRecordsToGroup(const RecordList& records, qint64 groupIndex);
    [[nodiscard]] bool removeRecordsFromGroup(const RecordList& records, qint64 groupIndex);
    [[nodiscard]] bool removeRecordsFromAllGroups(const RecordList& records);
    [[nodiscard]] bool setGroupsDate(const QDateTime& date);

    // --- Structure -------------------------------------------------------------------------

    // The new field ID, or -1; the records in memory get the value a new column reads as.
    // `wantedId`: a deleted field's ID, taken again when no field has it.
    [[nodiscard]] qint64 addField(const QString& label, FieldType type, const QVariant& options,
                                  FieldOrder& fieldsOrder, qint64 wantedId = -1);
    [[nodiscard]] qint64 addField(const QString& label, FieldType type, const QVariant& options);
    // Adds the fields after the last one, in one transaction: their IDs, or none.
    [[nodiscard]] QList<qint64> addFields(const QList<StructureStore::NewField>& fields);
    // With `keep`, what the records held in the field is kept there for restoreFieldValues().
    [[nodiscard]] bool deleteField(qint64 fieldId, DeletedFieldValues* keep = nullptr);
    // The values a deleted field held, written into the field made again in its place.
    [[nodiscard]] bool restoreFieldValues(qint64 fieldId, const DeletedFieldValues& kept);
    [[nodiscard]] bool setFieldsOrder(const FieldOrder& order);
    [[nodiscard]] bool setFieldLabel(const QString& label, qint64 fieldId);
    [[nodiscard]] bool setFieldLabel(const QString& label, qint64 fieldId, const QVariant& options);
    [[nodiscard]] bool setChooseFieldLabel(const QString& label, qint64 fieldId,
                                           const QStringList& items, bool remapValues);
    // The height a large text field's editor grew to. Only the card form that grew it shows
    // it: no view is told.
    [[nodiscard]] bool setFieldHeight(qint64 fieldId, qint64 height);
    [[nodiscard]] bool rebuildCalculations();
    [[nodiscard]] bool setColumnWidth(qint64 fieldId, qint64 width);
    [[nodiscard]] bool setColumnHidden(qint64 fieldId, bool hidden);

    // --- Sorting, dates, appearance --------------------------------------------------------

    [[nodiscard]] bool setSortingParameters(const SortingParameters& parameters);
    [[nodiscard]] bool setEditDate(const QDateTime& date);
    [[nodiscard]] bool setDateFieldsShown(bool shown);

    [[nodiscard]] bool setLabelFont(const std::optional<FontValue>& font);
    [[nodiscard]] bool setTextFont(const std::optional<FontValue>& font);
    [[nodiscard]] bool setLabelColor(const QColor& color);
    [[nodiscard]] bool setTextColor(const QColor& color);
    [[nodiscard]] bool setLabelShadow(bool shadow);
    [[nodiscard]] bool setTextShadow(bool shadow);
    [[nodiscard]] bool setLabelShadowColor(const QColor& color);
    [[nodiscard]] bool setTextShadowColor(const QColor& color);
    [[nodiscard]] bool setFieldEdges(bool edges);
    [[nodiscard]] bool setBackgroundMode(qint64 mode);
    [[nodiscard]] bool setBackgroundColor(const QColor& color);
    [[nodiscard]] bool setBackgroundImage(const QImage& image);

    // --- The bundle ------------------------------------------------------------------------

    // After the bundle folder was renamed to `newName` in its parent folder.
    void renameBundle(const QString& newName);

    // --- A bundle no window shows ------------------------------------------------------------
    // A new or copied bundle is filled through a document of its own before the library lists
    // it (a CSV import, a template, a database made from a group), and a sync reads its two
    // copies and builds the merged one through documents; such a document may live its whole
    // life on a worker. No view shows the icon or the dates, and the unloaded records are on
    // disk only: those steps signal nothing.

    // The structure alone, then the records: a merge asks about differing structures before it
    // reads any record, and a bundle being filled needs no records in memory.
    bool openStructure();
    bool readRecords();
    // Writes `count` new records, made by `fill` one at a time, in one transaction, without
    // keeping them in memory.
    [[nodiscard]] bool appendRecordsUnloaded(
        qsizetype count,
        const std::function<void(qsizetype, QVariantList& values, double& created)>& fill);
    // Records of another bundle copied in whole by SQL under the IDs given (RecordRowCopy):
    // the rows left out, for the caller to add; nothing when none was copied. The records in
    // memory stay as they were: readRecords() after, or takeWrittenRecords().
    [[nodiscard]] std::optional<QList<qsizetype>>
    copyRecordRows(const QString& sourceBundle, const QList<RecordRowCopy::Column>& columns,
                   const QList<RecordRowCopy::Row>& rows,
                   const RecordRowCopy::SourceRead* read = nullptr);
    // Records added one by one given back the values and times they hold in `sourceBundle`
    // (RecordRowCopy::restoreAsHeld). The records in memory stay as they were.
    [[nodiscard]] bool restoreRowsAsHeld(const QString& sourceBundle,
                                         const QList<RecordRowCopy::Column>& columns,
                                         const QList<RecordRowCopy::Row>& rows);
    // Instead of reading them again: the records just copied in, exactly as a read would give
    // them, in table order.
    void takeWrittenRecords(RecordList records);
    // The same for the records copied in (`known`), with the rows of `readIds` (added one by
    // one) read as written. False when those cannot be read.
    bool takeWrittenRecords(RecordList known, const QList<qint64>& readIds);
    // The dates row of a bundle just made from the empty template.
    [[nodiscard]] bool createDates();
    [[nodiscard]] bool setCreationDate(const QDateTime& date);
    [[nodiscard]] bool setSyncDate(const QDateTime& date);
    // A creation time carried from another copy as it is stored there.
    [[nodiscard]] bool setCreationSeconds(double seconds);
    [[nodiscard]] bool setSyncHistory(const QList<double>& dates);
    [[nodiscard]] bool setIcon(const QImage& icon); // a null image removes the icon
    // Every display setting at once; false, with nothing written, when any part is refused.
    [[nodiscard]] bool setDisplaySettings(const DisplaySettings& settings);
    // How a picture's files come in: as new files, or as second names of the same files where
    // the file system allows. Sharing suits only files this program alone writes, which it
    // replaces whole and never changes in place.
    enum class PictureTransfer { Copy, Share };
    // A picture's files copied in byte for byte under a new image ID (the full-resolution copy
    // only when there is one): the new ID, or -1.
    [[nodiscard]] qint64 copyPictureIn(const QString& picture, const QString& fullResolution,
                                       PictureTransfer transfer = PictureTransfer::Copy);

signals:
    void recordsInserted(const QList<qint64>& recordIds);
    void recordsChanged(const QList<qint64>& recordIds);
    void recordsRemoved(const QList<qint64>& recordIds);
    // Groups added, removed, renamed, reordered or edited, or their members changed.
    void groupsChanged();
    // Fields added, removed, renamed, rearranged or given other options.
    void structureChanged();
    void columnChanged(qint64 fieldId);
    void sortingChanged();
    void editDateChanged();
    void dateFieldsShownChanged(bool shown);
    void appearanceChanged();

private:
    bool appearanceWritten(bool ok);
    bool groupsWritten(bool ok);
    bool structureWritten(bool ok);

    QString bundlePath_;
    std::shared_ptr<DBManager> store_;
    QUndoStack useStack_;
    QUndoStack structureStack_;
};
