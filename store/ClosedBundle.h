#pragma once

#include "DBManager.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

// A bundle no window has open: the library, the transfers and the sync read it through the
// const store and take here the few small steps they need without a document (an open that
// upgrades, the icon, the dates, pictures no record names). A bundle a window has open is
// written through its DatabaseDocument only: on such a bundle (OpenBundles) `openFreshCopy` and
// the writes are refused and change nothing. Opens stay allowed: what they would write to an old
// file, the window's own read has written already. One object may be bound to one bundle after
// another; one thread at a time.
class ClosedBundle {
public:
    ClosedBundle() = default;
    ClosedBundle(const ClosedBundle&) = delete;
    ClosedBundle& operator=(const ClosedBundle&) = delete;

    // Binds without reading the structure, for the dates, the icon and the look.
    bool openLazily(const QString& bundlePath);
    // Binds, upgrades an old file once and reads the structure.
    bool open(const QString& bundlePath, const DBManager::UpgradeProgress& progress = {});
    // Binds and reads the structure, leaving an old file's pictures and version as they are:
    // the open of a copy, a merge or an export made on someone's behalf.
    bool openAsItIs(const QString& bundlePath);
    // The same, for a caller that reads every record right after (DBManager::openDBToReadAll).
    bool openAsItIsToReadAll(const QString& bundlePath);
    // A bundle just copied from a template: it needs no picture upgrade, and gets its row of
    // dates (created now).
    bool openFreshCopy(const QString& bundlePath);
    // The records and groups, after `open`; `noteHowStored`: as RecordStore::loadDbData().
    bool readRecords(bool noteHowStored = false);
    // The records with their IDs and times only, then their values when they are needed, all
    // or some: as RecordStore::loadTimesOnly(), loadValues(), loadValuesOfFields() and
    // loadValuesOfRecords().
    bool readRecordTimes(bool noteHowStored = false, const QList<qint64>& valuesOf = {});
    bool readRecordValues(bool noteHowStored = false);
    bool readValuesOfFields(const QList<qint64>& fieldIds);
    bool readValuesOfRecords(const QList<qint64>& recordIds);

    const DBManager& store() const { return store_; }

    bool setIcon(const QImage& icon); // a null image removes the icon
    // Each answers whether the date was written.
    [[nodiscard]] bool setEditDate(const QDateTime& date);
    [[nodiscard]] bool setSyncDate(const QDateTime& date);
    // Deletes the picture files that no record names; only after `open`. Answers whether the
    // sweep ran.
    [[nodiscard]] bool removeDanglingImages();

private:
    DBManager store_;
};
