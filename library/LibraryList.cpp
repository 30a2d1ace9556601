#include "LibraryList.h"

#include "FolderPaths.h"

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

// The bundle name a staged or set-aside copy was made for; empty for any other name.
QString stagedBundleName(const QString& name)
{
    for (const QLatin1String suffix : {QLatin1String("_temp"), QLatin1String("_temp2")}) {
        if (name.endsWith(suffix)) {
            const QString original = name.chopped(suffix.size());
            if (LibraryList::isBundleName(original))
                return original;
        }
    }
    return {};
}

bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A copy interrupted between the renames of a swap may be the only one left: it gets its
// bundle's name back. A "_temp" copy is only renamed once complete, so it goes before "_temp2".
QStringList recoverStagedCopies(const QDir& dir, QStringList names)
{
    std::sort(names.begin(), names.end());
    for (QString& name : names) {
        const QString original = stagedBundleName(name);
        if (!original.isEmpty() && !occupied(dir.filePath(original)) &&
            QDir().rename(dir.filePath(name), dir.filePath(original)))
            name = original;
    }
    return names;
}

} // namespace

void LibraryList::rebuild(const EntryReader& reader, int sortSegment)
{
    entries_.clear();
    const QString folder = FolderPaths::databasesPath();
    const QDir dir(folder);
    const QStringList names = recoverStagedCopies(
        dir, dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Unsorted));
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
