#pragma once

#include "BackupListEntry.h"

#include <QAbstractTableModel>

// The backups of a backup list, one row each, titled by the backup's date.
class BackupListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setBackups(const QList<BackupListEntry>& backups);
    const QList<BackupListEntry>& backups() const { return backups_; }

    // The date and time a backup's folder name stands for, as the list shows it.
    static QString backupTitle(const BackupListEntry& entry);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<BackupListEntry> backups_;
};
