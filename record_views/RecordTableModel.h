#pragma once

#include "RecordChangeQueue.h"
#include "RecordListColumns.h"

#include <QAbstractTableModel>

class RecordListDelegate;

// The record table's model over the owner's record list: one column per shown field plus the
// created and modified columns. Reading a cell decodes only that value; nothing is built per
// row until it is drawn. Edits go through the change queue to the owner.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value in its stored form, for editors and cell drawing.
    static constexpr int StoredValueRole = Qt::UserRole + 1;
    static constexpr int FieldTypeRole = Qt::UserRole + 2;
    static constexpr int FieldIdRole = Qt::UserRole + 3;
    static constexpr int PasswordShownRole = Qt::UserRole + 4;

    explicit RecordTableModel(RecordListDelegate* delegate, QObject* parent = nullptr);

    void setStructure(const FieldStructure& structure, bool showsCreatedModified);
    void setRecords(const RecordList& records);
    const QList<RecordListColumn>& columns() const { return columns_; }
    const FieldStructure& structure() const { return structure_; }
    RecordChangeQueue& changes() { return queue_; }
    RecordPtr recordAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The text a cell shows.
    QString displayText(const RecordDict& record, const RecordListColumn& column) const;

private:
    const FieldDefinition* field(qint64 fieldId) const;

    RecordListDelegate* delegate_;
    FieldStructure structure_;
    QList<RecordListColumn> columns_;
    RecordList records_;
    RecordChangeQueue queue_;
};
