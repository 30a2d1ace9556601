/*
 * Presents the template library as a flat list: the name for the display, edit and tooltip roles,
 * and a composed tile picture. A picture is cached per row only once its entry's looks have been
 * read; before that it is composed on every request and looksWanted is emitted. reset and refresh
 * clear the cache so that changed entries are composed again.
 */
#include "TemplateListModel.h"

#include "DBListModel.h"
#include "TileArtwork.h"
#include "TileGeometry.h"

TemplateListModel::TemplateListModel(TemplateLibrary& library, QObject* parent)
    : QAbstractListModel(parent), library_(library)
{
}

int TemplateListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : library_.count();
}

QVariant TemplateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= library_.count())
        return {};
    const TemplateEntry& entry = library_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return entry.name;
    case DBListModel::PictureRole:
        if (!entry.hasLook()) {
            // Emitted on every request for an unread tile, so it may fire many times before the
            // looks arrive.
            emit looksWanted();
            return composePicture(entry); // without its pictures until they have been read
        }
        // Any change in the library's count, such as an entry added without a reset, rebuilds the
        // cache as null images and drops every composed picture.
        if (pictures_.size() != library_.count())
            pictures_ = QList<QImage>(library_.count());
        if (pictures_[index.row()].isNull())
            pictures_[index.row()] = composePicture(entry);
        return pictures_.at(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags TemplateListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= library_.count())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (library_.at(index.row()).isEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

void TemplateListModel::reset(const std::function<void()>& change)
{
    beginResetModel();
    change();
    // Cleared after change() so that no picture of the old rows is shown for the new ones.
    pictures_.clear();
    endResetModel();
}

void TemplateListModel::refresh(int row)
{
    if (row < 0 || row >= library_.count())
        return;
    if (row < pictures_.size())
        pictures_[row] = QImage();
    emit dataChanged(index(row), index(row));
}

QImage TemplateListModel::composePicture(const TemplateEntry& entry)
{
    const QImage stored = entry.background();
    const QImage background =
        stored.isNull() ? TileArtwork::named(QStringLiteral("databaseIconWhiteNoEdge")) : stored;
    return TileGeometry::composeTilePicture(
        TileArtwork::named(QStringLiteral("documentIconWhiteNoEdge")), background,
        TileArtwork::named(QStringLiteral("documentIconWhiteEdge")), entry.icon());
}

#include "moc_TemplateListModel.cpp"
