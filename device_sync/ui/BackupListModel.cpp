/*
 * Shows a list of backups as a one-column table model. setBackups swaps the whole list inside a
 * model reset, so views reload every row. Each row shows the backup's date as its title, and its
 * tooltip says whether the backup holds templates.
 */
#include "BackupListModel.h"

#include <QDateTime>
#include <QLocale>

void BackupListModel::setBackups(const QList<BackupListEntry>& backups)
{
    beginResetModel();
    backups_ = backups;
    endResetModel();
}

QString BackupListModel::backupTitle(const BackupListEntry& entry)
{
    // The entry's name is read as seconds since the epoch. A name that is not a whole number makes
    // toLongLong return 0, and the title then shows the epoch itself.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(entry.name.toLongLong());
    return QLocale().toString(when, QStringLiteral("d MMMM yyyy HH:mm"));
}

int BackupListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invalid root has rows, so the model stays flat and no row has children.
    return parent.isValid() ? 0 : int(backups_.size());
}

int BackupListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant BackupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= backups_.size() || index.column() != 0)
        return {};
    const BackupListEntry& entry = backups_.at(index.row());
    if (role == Qt::DisplayRole)
        return backupTitle(entry);
    if (role == Qt::ToolTipRole)
        return entry.hasTemplates ? tr("Databases and templates") : tr("Databases");
    return {};
}

QVariant BackupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return tr("Backup");
    return {};
}

#include "moc_BackupListModel.cpp"
