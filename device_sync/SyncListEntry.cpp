/*
 * Builds the rows of the sync table: each side's names become entries, the two lists are joined
 * into one by comparing names case-insensitively, and the names left unsynced are written into one
 * message.
 */
#include "SyncListEntry.h"

#include "RemoteDirEntry.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

QList<SyncListEntry> SyncListEntry::fromNames(const QStringList& names, Side side,
                                              const QStringList& lastSynced)
{
    QList<SyncListEntry> entries;
    entries.reserve(names.size());
    for (const QString& name : names)
        entries.append({name, name, side, lastSynced.contains(name)});
    return entries;
}

QStringList SyncListEntry::remoteDatabaseNames(const QList<RemoteDirEntry>& listing)
{
    QStringList names;
    for (const RemoteDirEntry& entry : listing)
        if (entry.type == RemoteDirEntry::Folder &&
            entry.name.endsWith(QStringLiteral(".cardexo"), Qt::CaseSensitive))
            names << entry.name;
    return names;
}

QList<SyncListEntry> SyncListEntry::join(const QList<SyncListEntry>& local,
                                         const QList<SyncListEntry>& remote)
{
    QList<SyncListEntry> joined = local;
    // Keys are the upper-cased local names; if two local names differ only in case, the later
    // index wins.
    QHash<QString, qsizetype> byUpperName;
    for (qsizetype i = 0; i < joined.size(); ++i)
        byUpperName.insert(joined.at(i).name.toUpper(), i);
    for (const SyncListEntry& entry : remote) {
        const auto found = byUpperName.constFind(entry.name.toUpper());
        // Local "Cards.cardexo" and remote "CARDS.cardexo" become one BothSides row with the local
        // name and remoteName "CARDS.cardexo"; a second remote case variant finds that row no
        // longer HereOnly and is appended as OtherOnly.
        if (found != byUpperName.cend() && joined.at(*found).side == HereOnly) {
            joined[*found].side = BothSides;
            joined[*found].remoteName = entry.name;
        } else {
            joined.append({entry.name, entry.name, OtherOnly, false});
        }
    }
    // The comparison is case-sensitive; the stable sort keeps rows with equal names in their
    // joined order.
    std::stable_sort(
        joined.begin(), joined.end(),
        [](const SyncListEntry& a, const SyncListEntry& b) { return a.name < b.name; });
    return joined;
}

QString SyncListEntry::notSyncedMessage(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    QString text =
        names.size() == 1
            ? QCoreApplication::translate("SyncManager", "This database has not been synced:")
            : QCoreApplication::translate("SyncManager", "These databases have not been synced:");
    for (const QString& name : names) {
        text += QLatin1Char('\n');
        // "Notes.cardexo" is listed as "Notes"; other names are listed whole.
        const QString bare = name.endsWith(QStringLiteral(".cardexo"))
                                 ? name.left(name.size() - int(qstrlen(".cardexo")))
                                 : name;
        text += QStringLiteral("- ") + bare;
    }
    return text;
}
