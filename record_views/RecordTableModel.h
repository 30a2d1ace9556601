#pragma once

#include "RecordChangeQueue.h"
#include "RecordListColumns.h"
#include "RecordRowChanges.h"

#include <QAbstractTableModel>

class DatabaseDocument;
class QUndoStack;
class RecordListDelegate;
class ThumbnailReads;

// The record table's model over the owner's record list: one column per shown field plus the
// created and modified columns. Reading a cell decodes only that value; nothing is built per
// row until it is drawn. Edits go through the change queue to the owner, and each one that
// changed something is a step on the undo stack. Unless the owner names another target, a
// step writes through the owner as an edit does, while its record is listed. A picture cell
// shows nothing until its picture, read on a worker, is there.
class RecordTableModel : public QAbstractTableModel, public RecordEditTarget {
    Q_OBJECT
public:
    // The value in its stored form, for editors and cell drawing.
    static constexpr int StoredValueRole = Qt::UserRole + 1;
    static constexpr int FieldTypeRole = Qt::UserRole + 2;
    static constexpr int FieldIdRole = Qt::UserRole + 3;
    static constexpr int PasswordShownRole = Qt::UserRole + 4;
    // Whether a date cell's column has the Now button.
    static constexpr int ShowsNowRole = Qt::UserRole + 5;
    // The choose field's item texts.
    static constexpr int ChooseItemsRole = Qt::UserRole + 6;
    // The whole picture of a cell, read in place: a printed page is drawn at once.
    static constexpr int PrintedPictureRole = Qt::UserRole + 7;

    explicit RecordTableModel(RecordListDelegate* delegate, QObject* parent = nullptr);

    void setStructure(const FieldStructure& structure, bool showsCreatedModified);
    // A new record list. The rows its owner says were only put in or taken out are shown as
    // such, so that the selection and an open cell editor stay on their records; as many rows
    // as before are drawn again, and anything else is shown anew. When a step on the undo
    // stack names a record no longer in it, the history ends, unless the owner ends it.
    void setRecords(const RecordList& records, const RecordRowChanges& rows = {});
    void setUndoStack(QUndoStack* stack) { undoStack_ = stack; }
    // The owner ends the history when records leave its list, whenever the rows are taken.
    void leaveHistoryToOwner() { endsHistory_ = false; }
    QUndoStack* undoStack() const { return undoStack_; }
    void setEditTarget(RecordEditTarget* target) { editTarget_ = target; }
    // Changed records are drawn again, and a new structure makes new columns.
    void followDocument(const DatabaseDocument& document);
    // The Created and Modified columns on or off; undo and redo are kept.
    void setShowsCreatedModified(bool on);
    bool showsCreatedModified() const { return showsCreatedModified_; }
    // A column hidden or shown again from the Columns menu, with the store's width rule (a
    // column hidden at its default width comes back at it); undo and redo are kept.
    void setColumnHidden(qint64 fieldId, bool hidden);
    // A user's new width, kept with the field so that a rebuild of the columns uses it.
    void setColumnWidth(qint64 fieldId, int width);
    const QList<RecordListColumn>& columns() const { return columns_; }
    const FieldStructure& structure() const { return structure_; }
    RecordChangeQueue& changes() { return queue_; }
    RecordPtr recordAt(int row) const;
    // -1 when the record is not listed, or no column shows the field.
    int rowOfRecord(qint64 recordId) const;
    int columnOfField(qint64 fieldId) const;
    // The picture cells' reads (for tests).
    const ThumbnailReads& pictureReads() const { return *reads_; }
    // Whether row `row` has a picture in one of the columns: then it needs a tall row.
    bool rowShowsPicture(int row) const;
    // The field a column shows; none for the created, modified and placeholder columns.
    const FieldDefinition* fieldOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // A dragged row carries its index (RowDragPayload) for the groups bar.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    bool writeRecordStep(qint64 recordId,
                         const QList<QPair<qint64, QVariant>>& fieldValues) override;

    // The text a cell shows.
    QString displayText(const RecordDict& record, const RecordListColumn& column) const;

private:
    const FieldDefinition* field(qint64 fieldId) const;
    void rebuildColumns();
    void redrawRecords(const QList<qint64>& recordIds);
    QString picturePath(const RecordDict& record, const RecordListColumn& column) const;
    void pictureArrived(const QString& path, int row, int column, qint64 recordId);

    RecordListDelegate* delegate_;
    FieldStructure structure_;
    QList<RecordListColumn> columns_;
    RecordList records_;
    RecordChangeQueue queue_;
    QUndoStack* undoStack_ = nullptr;
    bool endsHistory_ = true;
    RecordEditTarget* editTarget_ = this;
    bool showsCreatedModified_ = false;
    ThumbnailReads* reads_;
};
