#pragma once

#include "SyncListEntry.h"

#include <QAbstractTableModel>

// The sync table: per entry a tick box labelled with what the sync does to the database (copy
// to the other side, copy to this computer, merge), and the database's name.
class SyncTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(const QList<SyncListEntry>& entries);
    const QList<SyncListEntry>& entries() const { return entries_; }
    bool anyTicked() const;
    // What the other side is called in the labels ("iOS device", "Cloud Folder").
    void setOtherSide(const QString& name) { otherSide_ = name; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void tickedChanged(bool anyTicked);

private:
    QList<SyncListEntry> entries_;
    QString otherSide_;
};
