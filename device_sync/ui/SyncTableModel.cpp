/*
 * Presents a list of sync entries as a two-column table. Column 0 is a user-checkable box whose
 * label says what the sync will do to the entry, and column 1 shows the entry's name without its
 * last suffix. setEntries replaces the whole list through a model reset, and setData ticks or
 * unticks one entry. Both then emit tickedChanged with whether any entry is ticked, so a view can
 * enable or disable its action from that one signal. The label for entries that exist only here
 * reads otherSide_, so setOtherSide has to be called before the view fetches data.
 */
#include "SyncTableModel.h"

#include <QFileInfo>

void SyncTableModel::setEntries(const QList<SyncListEntry>& entries)
{
    beginResetModel();
    entries_ = entries;
    endResetModel();
    // Emitted after the reset so listeners see the new list; it fires even when the answer is the
    // same as before.
    emit tickedChanged(anyTicked());
}

bool SyncTableModel::anyTicked() const
{
    return std::any_of(entries_.cbegin(), entries_.cend(),
                       [](const SyncListEntry& entry) { return entry.checked; });
}

int SyncTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

int SyncTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SyncTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const SyncListEntry& entry = entries_.at(index.row());
    if (index.column() == 0 && role == Qt::CheckStateRole)
        return entry.checked ? Qt::Checked : Qt::Unchecked;
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        switch (entry.side) {
        case SyncListEntry::HereOnly:
            // With no name set, the label uses a generic wording instead of "Copy to " followed by
            // nothing.
            return otherSide_.isEmpty() ? tr("Copy to the other side")
                                        : tr("Copy to %1").arg(otherSide_);
        case SyncListEntry::OtherOnly:
            return tr("Copy to this computer");
        // Any side other than the two one-sided cases is shown as a merge.
        default:
            return tr("Merge");
        }
    }
    if (index.column() == 1 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return QFileInfo(entry.name).completeBaseName();
    return {};
}

bool SyncTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != 0 ||
        role != Qt::CheckStateRole)
        return false;
    // Only a value equal to Qt::Checked ticks the entry; PartiallyChecked or a value that is not a
    // number leaves it unticked.
    entries_[index.row()].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit tickedChanged(anyTicked());
    return true;
}

Qt::ItemFlags SyncTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only column 0 is checkable, and no cell is selectable or editable as text.
    return index.column() == 0 ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled;
}

QVariant SyncTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? tr("Sync") : tr("Database");
}

#include "moc_SyncTableModel.cpp"
