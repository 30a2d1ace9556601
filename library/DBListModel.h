#pragma once

#include "LibraryList.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>

#include <functional>

// The tile grid's data: one row per library entry, in display order.
class DBListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DateLineRole = Qt::UserRole + 1, // QString
        PictureRole,                     // QImage: the composed tile picture
        EntryRole,                       // DBEntry*, as quintptr
    };

    explicit DBListModel(LibraryList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static DBEntry* entryOf(const QModelIndex& index);

    // The list was rebuilt whole.
    void reset(const std::function<void()>& rebuild);
    // The list is reordered by `reorder`; selection and an open editor follow their entries.
    void reorder(const std::function<void()>& reorder);
    // One entry changed: its picture is composed again and its tile redrawn.
    void refresh(int row);
    void appendEntry(const LibraryList::EntryPtr& entry);
    void removeEntry(int row);

    // The composed picture of an entry (cached until the entry is refreshed).
    QImage pictureFor(const DBEntry& entry) const;
    static QImage composePicture(const DBEntry& entry);

private:
    LibraryList& list_;
    // Composed pictures of the tiles drawn lately, up to a bound (cost in KiB): a library of
    // hundreds of databases keeps only what is seen.
    static constexpr int kPictureCacheKiB = 48 * 1024;
    mutable QCache<const DBEntry*, QImage> pictures_{kPictureCacheKiB};
    // Tiles whose pictures are not read yet look alike for each background mode and colour:
    // composed once, so a large library draws its first window quickly.
    mutable QHash<QPair<int, QRgb>, QImage> plainPictures_;
};
