#pragma once

#include "DBEntry.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

// The library list: one entry per database bundle of the `Databases` folder, in display order.
// Only the main thread changes it; entries keep their identity across sorts (shared pointers).
class LibraryList {
public:
    using EntryPtr = std::shared_ptr<DBEntry>;
    // Reads one bundle's dates, look and icon; `bundleName` carries the extension.
    using EntryReader =
        std::function<DBEntry(const QString& bundlePath, const QString& bundleName)>;

    enum SortOrder { ByEditDate = 0, ByName = 1 };

    // Empties the list and fills it from the data folder's `Databases`: every entry whose
    // extension is exactly "cardexo" is read, every other entry (file, folder, link) is deleted
    // from disk. A copy left as "NAME.cardexo_temp" takes its bundle's free name only when it
    // is proven whole against its record, and a set-aside "NAME.cardexo_temp2" gets its free
    // name back; others go, but a database that may be the last copy never does: without a
    // record it gets its name back when it passes the quick check, and is kept aside among this
    // computer's backups otherwise (keptAside()). Then sorts. A listing that fails gives no
    // entries.
    void rebuild(const EntryReader& reader, int sortSegment);
    // Where the last rebuild kept copies aside, emptied by the call.
    QStringList takeKeptAside() { return std::exchange(keptAside_, {}); }

    // Sorts in place; segments other than 0 and 1 leave the order as it is.
    void sort(int segment);

    int count() const { return int(entries_.size()); }
    const EntryPtr& at(int index) const { return entries_.at(index); }
    const QList<EntryPtr>& entries() const { return entries_; }
    int indexOf(const DBEntry* entry) const;
    int indexOfName(const QString& bundleName) const;
    // The entry whose name without extension is `name`.
    int indexOfNameWithoutExtension(const QString& name) const;
    // The "DBName" values in list order.
    QStringList names() const;

    void append(const EntryPtr& entry) { entries_.append(entry); }
    void removeAt(int index) { entries_.removeAt(index); }
    void clear() { entries_.clear(); }

    // Lets go of every lock that `holder` put on entries.
    void unlockAll(const void* holder);

    static bool isBundleName(const QString& fileName);
    // Deletes one entry of `folder` (a link is removed, never followed). Refuses a name that
    // would leave the folder. Answers whether it is gone.
    static bool removeFolderEntry(const QString& folder, const QString& name);

private:
    QList<EntryPtr> entries_;
    QStringList keptAside_;
};
