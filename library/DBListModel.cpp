/*
 * Serves the library list to the tile views, one row per entry, with each role computed from that
 * entry: display name, date line, composed picture, or the entry's address. Pictures come from
 * pictureFor. It keeps composed pictures per entry address in a cache bounded by size. Entries
 * with no icon and no background image share one picture for each background mode and colour.
 * Every change to the list goes through reset, reorder, refresh, appendEntry or removeEntry. These
 * wrap the change in Qt's model notifications and drop the cached pictures that could go stale.
 */
#include "DBListModel.h"

#include "TileArtwork.h"
#include "TileGeometry.h"

DBListModel::DBListModel(LibraryList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list)
{
}

int DBListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.count();
}

DBEntry* DBListModel::entryOf(const QModelIndex& index)
{
    // Reads the address back through the role, so it needs no model instance. An invalid index
    // gives an empty variant, which yields 0 and so nullptr. The pointer holds only while the
    // entry stays in the list.
    return reinterpret_cast<DBEntry*>(index.data(EntryRole).value<quintptr>());
}

QVariant DBListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the current list, since a view may ask about a row the list no
    // longer has.
    if (!index.isValid() || index.row() >= list_.count())
        return {};
    const DBEntry& entry = *list_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    // Editing starts from the same text that is shown.
    case Qt::ToolTipRole:
        return entry.displayName();
    case DateLineRole:
        return TileGeometry::dateLine(entry.edited);
    case PictureRole:
        return pictureFor(entry);
    case EntryRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(&entry));
    default:
        return {};
    }
}

Qt::ItemFlags DBListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void DBListModel::reset(const std::function<void()>& rebuild)
{
    // Rebuilding between begin and end keeps views from seeing a half-built list. The cache is
    // cleared because it is keyed by address, and a new entry could reuse a freed one.
    beginResetModel();
    rebuild();
    pictures_.clear();
    endResetModel();
}

void DBListModel::reorder(const std::function<void()>& reorder)
{
    emit layoutAboutToBeChanged();
    // Persistent indexes (the selection, an open editor) are carried over by entry. If they were
    // at rows 0 and 2, holding A and C, and the reorder puts C first and A second, they become
    // rows 1 and 0. An entry the list no longer holds maps to an invalid index.
    const QModelIndexList before = persistentIndexList();
    QList<const DBEntry*> entries;
    entries.reserve(before.size());
    for (const QModelIndex& index : before)
        entries.append(index.row() < list_.count() ? list_.at(index.row()).get() : nullptr);
    reorder();
    QModelIndexList after;
    after.reserve(before.size());
    for (const DBEntry* entry : entries) {
        const int row = entry ? list_.indexOf(entry) : -1;
        after.append(row < 0 ? QModelIndex() : createIndex(row, 0));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DBListModel::refresh(int row)
{
    if (row < 0 || row >= list_.count())
        return;
    // Only the per-entry picture is dropped; the next paint composes it again.
    pictures_.remove(list_.at(row).get());
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

void DBListModel::appendEntry(const LibraryList::EntryPtr& entry)
{
    const int row = list_.count();
    beginInsertRows({}, row, row);
    list_.append(entry);
    endInsertRows();
}

void DBListModel::removeEntry(int row)
{
    if (row < 0 || row >= list_.count())
        return;
    beginRemoveRows({}, row, row);
    // The picture is dropped so that a later entry at the same address cannot show it.
    pictures_.remove(list_.at(row).get());
    list_.removeAt(row);
    endRemoveRows();
}

QImage DBListModel::pictureFor(const DBEntry& entry) const
{
    if (const QImage* cached = pictures_.object(&entry))
        return *cached;
    // For example, 300 plain white entries of one mode are composed once. This table has no bound.
    if (entry.icon.isNull() && entry.backgroundImage.isNull()) {
        const QPair<int, QRgb> look(entry.backgroundMode, entry.backgroundColor.rgba());
        auto plain = plainPictures_.constFind(look);
        if (plain == plainPictures_.constEnd())
            plain = plainPictures_.insert(look, composePicture(entry));
        return *plain;
    }
    const QImage picture = composePicture(entry);
    // The cost is in KiB and at least 1. A 200×200 ARGB picture of 160000 bytes costs 156. The
    // local copy is returned because the cache may discard what it was given.
    pictures_.insert(&entry, new QImage(picture),
                     std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
    return picture;
}

QImage DBListModel::composePicture(const DBEntry& entry)
{
    // Uses only the entry's fields and named artwork; an entry without an icon gets the default
    // icon artwork.
    const QImage canvas = TileArtwork::named(QStringLiteral("documentIconWhiteNoEdge"));
    const QImage background = TileGeometry::databaseBackground(
        entry.backgroundMode, entry.backgroundColor, entry.backgroundImage,
        TileArtwork::named(QStringLiteral("databaseIconWhiteNoEdge")));
    const QImage icon =
        entry.icon.isNull() ? TileArtwork::named(QStringLiteral("databaseIcon")) : entry.icon;
    return TileGeometry::composeTilePicture(
        canvas, background, TileArtwork::named(QStringLiteral("documentIconWhiteEdge")), icon);
}

#include "moc_DBListModel.cpp"
