#include "LibraryRestore.h"

#include "BundleFiles.h"
#include "LibraryList.h"

#include "OutsideDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kStaged = QStringLiteral("_temp");
const QString kAside = QStringLiteral("_temp2");
const QString kAsideSuffix = QStringLiteral("cardexo_temp2");

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A folder of this computer's backups named by the time, like the backups made there.
QString makeRescueFolder(const QString& parent)
{
    if (!QDir().mkpath(parent))
        return {};
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    for (int attempt = 0; attempt < 100; ++attempt, ++seconds) {
        const QString folder = QDir(parent).filePath(QString::number(seconds));
        if (!occupied(folder) && QDir().mkdir(folder))
            return folder;
    }
    return {};
}

class Restore {
public:
    Restore(const QString& downloaded, const QString& databases, const QString& rescueParent,
            const LibraryRestore::Operations& operations)
        : downloaded_(downloaded), databases_(databases), rescueParent_(rescueParent),
          ops_(operations)
    {
    }

    LibraryRestore::Result run()
    {
        // Both listings are taken before anything moves.
        const QStringList incoming = entriesOf(downloaded_);
        const QStringList current = entriesOf(databases_);
        result_.foreign = OutsideDatabase::foreignBundlesIn(downloaded_);
        if (!result_.foreign.isEmpty())
            return failed(LibraryRestore::Phase::Check);
        for (const QString& name : incoming) {
            const QString staged = inLibrary(name + kStaged);
            // A leftover of an earlier run is never listed; it must not block this copy.
            if (occupied(staged))
                ops_.remove(staged);
            if (!ops_.copy(QDir(downloaded_).filePath(name), staged)) {
                removeStaged(incoming);
                return failed(LibraryRestore::Phase::Copy);
            }
        }
        for (const QString& name : current) {
            if (!ops_.move(inLibrary(name), inLibrary(name + kAside))) {
                removeStaged(incoming);
                putOldBundlesBack();
                return failed(LibraryRestore::Phase::Aside);
            }
        }
        for (const QString& name : incoming) {
            if (!ops_.move(inLibrary(name + kStaged), inLibrary(name))) {
                removeStaged(incoming);
                removeRestoredBundles();
                putOldBundlesBack();
                return failed(LibraryRestore::Phase::Swap);
            }
        }
        // The list rebuild gives a set-aside bundle whose name is free its name back.
        for (const QString& name : current)
            ops_.remove(inLibrary(name + kAside));
        return result_;
    }

private:
    QString inLibrary(const QString& name) const { return QDir(databases_).filePath(name); }

    LibraryRestore::Result failed(LibraryRestore::Phase phase)
    {
        result_.failedPhase = phase;
        return result_;
    }

    // The list rebuild would give a staged copy without its bundle that bundle's name.
    void removeStaged(const QStringList& incoming)
    {
        for (const QString& name : incoming)
            if (occupied(inLibrary(name + kStaged)))
                ops_.remove(inLibrary(name + kStaged));
    }

    void removeRestoredBundles()
    {
        for (const QString& name : entriesOf(databases_))
            if (QFileInfo(name).suffix() == QLatin1String("cardexo"))
                ops_.remove(inLibrary(name)); // one that stays blocks its old bundle's return
    }

    void putOldBundlesBack()
    {
        QStringList stranded;
        for (const QString& name : entriesOf(databases_)) {
            if (QFileInfo(name).suffix() != kAsideSuffix)
                continue;
            const QString original = name.chopped(kAside.size());
            if (occupied(inLibrary(original)) || !ops_.move(inLibrary(name), inLibrary(original)))
                stranded << name;
        }
        if (!stranded.isEmpty())
            rescue(stranded);
    }

    // Left as "_temp2" beside a bundle of its name, the list rebuild would delete an old bundle.
    void rescue(const QStringList& stranded)
    {
        const QString folder = makeRescueFolder(rescueParent_);
        if (folder.isEmpty())
            return;
        result_.rescueFolder = folder;
        for (const QString& name : stranded) {
            const QString original = name.chopped(kAside.size());
            const QString target = QDir(folder).filePath(original);
            if (ops_.move(inLibrary(name), target) || ops_.copy(inLibrary(name), target))
                result_.rescued << QFileInfo(original).completeBaseName();
        }
    }

    QString downloaded_;
    QString databases_;
    QString rescueParent_;
    const LibraryRestore::Operations& ops_;
    LibraryRestore::Result result_;
};

} // namespace

LibraryRestore::Operations LibraryRestore::Operations::real()
{
    Operations ops;
    ops.copy = [](const QString& source, const QString& target) {
        const QFileInfo info(source);
        if (info.isDir() && !info.isSymLink())
            return BundleFiles::copyBundle(source, target);
        return !occupied(target) && QFile::copy(source, target);
    };
    ops.move = [](const QString& from, const QString& to) {
        return !occupied(to) && QDir().rename(from, to);
    };
    ops.remove = [](const QString& path) {
        const QFileInfo info(path);
        return LibraryList::removeFolderEntry(info.path(), info.fileName());
    };
    return ops;
}

LibraryRestore::Result LibraryRestore::restore(const QString& downloaded, const QString& databases,
                                               const QString& rescueParent,
                                               const Operations& operations)
{
    return Restore(downloaded, databases, rescueParent, operations).run();
}
