#include "LibraryList.h"

#include "CopyJournal.h"
#include "FolderPaths.h"
#include "LeftoverCopies.h"
#include "QuitRefusalRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

bool LibraryList::isBundleName(const QString& fileName)
{
    // Compared with case: Old.CARDEXO is no bundle and goes with the foreign entries.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && QStringView(fileName).mid(dot + 1) == QLatin1String("cardexo");
}

bool LibraryList::removeFolderEntry(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return false;
    const QString path = QDir(folder).filePath(name);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

namespace {

// Copies a run left under a staged or set-aside name are settled by the one rule of every
// folder (LeftoverCopies): a staged copy gets its bundle's name only when proven whole against
// its record. Staged names sort before set-aside ones, so a proven new copy goes first.
// While a run of this program copies, its copies under way are left alone (neither listed nor
// deleted): only a run that ended leaves leftovers.
QStringList settleLeftoverCopies(const QDir& dir, QStringList names, QStringList& keptAside)
{
    std::sort(names.begin(), names.end());
    const CopyJournal journal;
    const bool runUnderWay = QuitRefusalRegistry::instance().isBusy();
    QStringList kept;
    for (const QString& name : std::as_const(names)) {
        const QString original = LeftoverCopies::finalNameOf(name);
        if (original.isEmpty() || !LibraryList::isBundleName(original)) {
            kept << name;
            continue;
        }
        if (runUnderWay)
            continue;
        QString at;
        switch (LeftoverCopies::settle(dir.path(), name, journal,
                                       FolderPaths::thisComputerBackupsPath(), &at)) {
        case LeftoverCopies::Outcome::Renamed:
            kept << original;
            break;
        case LeftoverCopies::Outcome::KeptAside:
            keptAside << at;
            break;
        case LeftoverCopies::Outcome::Removed:
            break;
        case LeftoverCopies::Outcome::NotLeftover:
            kept << name;
            break;
        case LeftoverCopies::Outcome::Kept:
            break; // neither listed nor deleted
        }
    }
    return kept;
}

} // namespace

void LibraryList::rebuild(const EntryReader& reader, int sortSegment)
{
    entries_.clear();
    const QString folder = FolderPaths::databasesPath();
    const QDir dir(folder);
    const QStringList names = settleLeftoverCopies(
        dir,
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Unsorted),
        keptAside_);
    for (const QString& name : names) {
        if (isBundleName(name)) {
            auto entry = std::make_shared<DBEntry>(reader(dir.filePath(name), name));
            entry->name = name;
            entries_.append(entry);
        } else {
            removeFolderEntry(folder, name); // a failure is ignored
        }
    }
    sort(sortSegment);
}

void LibraryList::sort(int segment)
{
    if (segment == ByEditDate) {
        std::stable_sort(
            entries_.begin(), entries_.end(),
            [](const EntryPtr& a, const EntryPtr& b) { return a->edited < b->edited; });
    } else if (segment == ByName) {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const EntryPtr& a, const EntryPtr& b) {
                             return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
                         });
    }
}

int LibraryList::indexOf(const DBEntry* entry) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].get() == entry)
            return i;
    }
    return -1;
}

int LibraryList::indexOfName(const QString& bundleName) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->name == bundleName)
            return i;
    }
    return -1;
}

int LibraryList::indexOfNameWithoutExtension(const QString& name) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->displayName() == name)
            return i;
    }
    return -1;
}

QStringList LibraryList::names() const
{
    QStringList result;
    result.reserve(entries_.size());
    for (const EntryPtr& e : entries_)
        result.append(e->name);
    return result;
}

void LibraryList::unlockAll(const void* holder)
{
    for (const EntryPtr& e : entries_)
        e->unlock(holder);
}
