#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct RemoteDirEntry;

// One row of a sync run's table of databases.
struct SyncListEntry {
    enum Side { HereOnly = 0, OtherOnly = 1, BothSides = 2 };

    QString name;       // the bundle's folder name, "Name.cardexo"; this computer's on both sides
    QString remoteName; // the other side's folder name (differs only in letter case)
    int side = HereOnly;
    bool checked = false;

    bool operator==(const SyncListEntry&) const = default;

    // One entry per name, ticked when the name was synced last time.
    static QList<SyncListEntry> fromNames(const QStringList& names, Side side,
                                          const QStringList& lastSynced);
    // The database folders of a listing of the other side: folders ending in ".cardexo", with
    // that letter case.
    static QStringList remoteDatabaseNames(const QList<RemoteDirEntry>& listing);
    // Both sides' entries in one list sorted by name: names equal but for letter case are one
    // database present on both sides, under this computer's name; a database found only on the
    // other side starts unticked.
    static QList<SyncListEntry> join(const QList<SyncListEntry>& local,
                                     const QList<SyncListEntry>& remote);
    // The text of the end message for the databases not synced; empty when there are none.
    static QString notSyncedMessage(const QStringList& names);
};
