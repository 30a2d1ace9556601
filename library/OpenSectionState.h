#pragma once

#include "LibraryEntryReader.h"
#include "LibraryList.h"

#include <QObject>
#include <QVariantMap>

class DBListModel;

// The Open section without widgets: the library list and the model the tiles show, the sort
// order (kept as "Sorting"), and what changes entries in place: the store's announcements and
// the pictures read for them.
class OpenSectionState : public QObject {
    Q_OBJECT
public:
    // Takes the sort order from the settings and listens to the store.
    explicit OpenSectionState(QObject* parent = nullptr);
    ~OpenSectionState() override;

    LibraryList& list() { return list_; }
    const LibraryList& list() const { return list_; }
    DBListModel* model() const { return model_; }

    DBEntry* entryNamed(const QString& bundleName) const;
    int rowOf(const DBEntry* entry) const;

    // 0 by edit date, 1 by name.
    int sortSegment() const { return sortSegment_; }
    // The user chose an order: the tiles follow (selection kept) and it is stored.
    void sortOrderChanged(int segment);
    // Sorts again after an entry's name or date changed.
    void reorderTiles();

    // A read's pictures, unless a later read of the entry was asked for.
    void applyPictures(const LibraryEntryReader::Pictures& pictures);
    // True while some tile's icon or background picture is still being read.
    bool picturesPending() const;

    // The store's announcements, applied on the main thread.
    void dbEditDateChanged(const QString& bundleName, double editSeconds);
    void dbBackgroundChanged(const QString& bundleName, const QVariantMap& changes);

signals:
    // The stored look of the entry changed: its pictures are to be read again.
    void lookChanged(const LibraryList::EntryPtr& entry);
    // The Use section made the database `name` (without extension) from a group.
    void databaseMadeFromGroup(const QString& name);

private:
    void observeNotifications();

    LibraryList list_;
    DBListModel* model_ = nullptr;
    int sortSegment_ = 0;
    QList<int> observerTokens_;
};
