// Whole bundles between this computer and the device or the cloud-drive sync folder. Nothing
// half written ever stands under a bundle's final name on either side: copies are built under
// "<name>_temp" and renamed at the end, swaps move the old copy aside and bring it back when the
// new one does not arrive whole.
#include "SyncManager.h"

#include "Clock.h"
#include "CloudFolderController.h"
#include "DBManager.h"
#include "FolderPaths.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kTemp = QStringLiteral("_temp");
const QString kDatabaseFile = QStringLiteral("database.db");
const QString kImages = QStringLiteral("images");

QString bareName(const QString& name)
{
    return QFileInfo(name).completeBaseName();
}

// Stamps the bundle's sync date with now; gives the previous one, or nothing when the bundle
// cannot be opened.
std::optional<QDateTime> stampSyncDate(const QString& bundle, bool removeDangling)
{
    DBManager db;
    if (!db.openDB(bundle))
        return std::nullopt;
    if (removeDangling)
        db.removeDanglingImages();
    const QList<double> dates = db.getDates();
    db.setSyncDate(Clock::currentDateTime());
    return dates.at(2) > 0 ? DBManager::dateFromNumber(dates.at(2)) : QDateTime();
}

void restoreSyncDate(const QString& bundle, const QDateTime& previous)
{
    DBManager db;
    if (db.openDB(bundle))
        db.setSyncDate(previous);
}

} // namespace

SyncManager::Step SyncManager::uploadBundle(const QString& localBundle, const QString& remoteFolder)
{
    // The database file goes last: a remote bundle that holds it has all its pictures.
    Step s = step([remoteFolder](FtpClient& ftp) { ftp.makeDirectoryName(kImages, remoteFolder); });
    const QFileInfoList pictures =
        QDir(localBundle + QLatin1Char('/') + kImages).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& picture : pictures) {
        if (s != Step::Done)
            break;
        s = step([from = picture.filePath(),
                  to = remoteJoin(remoteFolder, kImages) + QLatin1Char('/') +
                       picture.fileName()](FtpClient& ftp) { ftp.uploadLocalFilePath(from, to); });
    }
    if (s == Step::Done)
        s = step([from = localBundle + QLatin1Char('/') + kDatabaseFile,
                  to = remoteJoin(remoteFolder, kDatabaseFile)](FtpClient& ftp) {
            ftp.uploadLocalFilePath(from, to);
        });
    return s;
}

SyncManager::Step SyncManager::makeRemoteTemp(const QString& name)
{
    // A copy left by an interrupted run must not block this one.
    const QString temp = remoteJoin(remotePath_, name + kTemp);
    if (removeRemoteFolder(temp) == Step::Stopped)
        return Step::Stopped;
    return step([name = name + kTemp, root = remotePath_](FtpClient& ftp) {
        ftp.makeDirectoryName(name, root);
    });
}

SyncManager::Step SyncManager::holdsDatabase(const QString& folder, bool& holds)
{
    const Step s = step([folder](FtpClient& ftp) { ftp.listDir(folder); });
    holds = s == Step::Done &&
            std::any_of(remoteDirList_->cbegin(), remoteDirList_->cend(), [](const auto& e) {
                return e.type == RemoteDirEntry::RegularFile && e.name == kDatabaseFile;
            });
    return s;
}

SyncManager::Step SyncManager::recoverDeviceLeftovers()
{
    Step s = step([](FtpClient& ftp) { ftp.getPwd(); });
    if (s == Step::Done)
        s = step([path = remotePath_](FtpClient& ftp) { ftp.listDir(path); });
    if (s != Step::Done)
        return s;
    const QList<RemoteDirEntry> entries = *remoteDirList_;
    bool changed = false;
    for (const RemoteDirEntry& aside : entries) {
        if (!aside.name.endsWith(kTemp) || !isSafeEntryName(aside.name))
            continue;
        const RemoteDirEntry original{aside.name.chopped(kTemp.size()), aside.type, {}};
        if (!isDeviceDatabase(original))
            continue;
        const bool present = std::any_of(entries.cbegin(), entries.cend(), [&](const auto& e) {
            return e.type == RemoteDirEntry::Folder && e.name == original.name;
        });
        const QString remote = remoteJoin(remotePath_, original.name);
        const QString temp = remoteJoin(remotePath_, aside.name);
        bool whole = false;
        bool asideWhole = false;
        if (present && (s = holdsDatabase(remote, whole)) == Step::Stopped)
            return s;
        if ((s = holdsDatabase(temp, asideWhole)) == Step::Stopped)
            return s;
        changed = true;
        if (!whole && asideWhole) {
            // The replacement never arrived whole: the copy moved aside is the database.
            if (present && (s = removeRemoteFolder(remote)) != Step::Done) {
                if (s == Step::Stopped)
                    return s;
                continue;
            }
            s = step([temp, remote](FtpClient& ftp) { ftp.renameDirectory(temp, remote); });
        } else {
            s = removeRemoteFolder(temp);
        }
        if (s == Step::Stopped)
            return s;
    }
    if (!changed)
        return Step::Done;
    s = step([path = remotePath_](FtpClient& ftp) { ftp.listDir(path); });
    return s;
}

SyncManager::Step SyncManager::downloadBundle(const QString& remoteFolder,
                                              const QString& localFolder)
{
    const QString localImages = localFolder + QLatin1Char('/') + kImages;
    if (!QDir().mkdir(localImages))
        return Step::Failed;
    Step s = step([from = remoteJoin(remoteFolder, kDatabaseFile),
                   to = localFolder + QLatin1Char('/') + kDatabaseFile](FtpClient& ftp) {
        ftp.downloadRemoteFilePath(from, to);
    });
    const QString remoteImages = remoteJoin(remoteFolder, kImages);
    if (s == Step::Done)
        s = step([remoteImages](FtpClient& ftp) { ftp.listDir(remoteImages); });
    if (s != Step::Done)
        return s;
    const QList<RemoteDirEntry> pictures = *remoteDirList_;
    for (const RemoteDirEntry& picture : pictures) {
        if (picture.type != RemoteDirEntry::RegularFile)
            continue;
        // A picture whose name cannot be a file here fails the whole bundle.
        const auto target = localPathForEntry(localImages, picture.name);
        if (!target)
            return Step::Failed;
        s = step([from = remoteImages + QLatin1Char('/') + picture.name,
                  to = *target](FtpClient& ftp) { ftp.downloadRemoteFilePath(from, to); });
        if (s != Step::Done)
            return s;
    }
    return Step::Done;
}

bool SyncManager::copyDBToRemote(const SyncListEntry& entry)
{
    if (syncLocation_ == SyncLocation::ICloud)
        return copyDBToCloud(entry);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!local)
        return false;
    const std::optional<QDateTime> previous = stampSyncDate(*local, true);
    if (!previous)
        return false;
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    const QString temp = remoteJoin(remotePath_, entry.remoteName + kTemp);
    Step s = makeRemoteTemp(entry.remoteName);
    const bool made = s == Step::Done;
    if (s == Step::Done)
        s = uploadBundle(*local, temp);
    if (s == Step::Done)
        s = step([temp, to = remoteJoin(remotePath_, entry.remoteName)](FtpClient& ftp) {
            ftp.renameDirectory(temp, to);
        });
    if (s == Step::Done)
        return true;
    restoreSyncDate(*local, *previous);
    if (made && s == Step::Failed)
        removeRemoteFolder(temp); // no partial copy stays on the device
    return false;
}

bool SyncManager::copyDBFromRemote(const SyncListEntry& entry)
{
    if (syncLocation_ == SyncLocation::ICloud)
        return copyDBFromCloud(entry);
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    // The name comes from the device's listing: it must stay inside the Databases folder.
    const auto temp = localPathForEntry(FolderPaths::databasesPath(), entry.name + kTemp);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!temp || !local || QFileInfo::exists(*local))
        return false;
    QDir(*temp).removeRecursively(); // left by an interrupted copy
    if (!QDir().mkdir(*temp))
        return false;
    const QString remote = remoteJoin(remotePath_, entry.remoteName);
    if (downloadBundle(remote, *temp) != Step::Done || !QDir().rename(*temp, *local)) {
        QDir(*temp).removeRecursively();
        return false;
    }
    {
        DBManager db;
        if (db.openDBLazy(*local))
            db.setSyncDate(Clock::currentDateTime());
    }
    if (!beginSwap(bareName(entry.name)))
        return true; // the local copy stands; the device's file is unchanged
    const bool refreshed = refreshRemoteDatabaseFile(*local, remote);
    endSwap(refreshed);
    return refreshed;
}

bool SyncManager::refreshRemoteDatabaseFile(const QString& localBundle, const QString& remoteFolder)
{
    // The device's copy gets the database file carrying the new sync date.
    const QString current = remoteJoin(remoteFolder, kDatabaseFile);
    const QString old = remoteJoin(remoteFolder, QStringLiteral("database_old.db"));
    Step s = step([current, old](FtpClient& ftp) { ftp.renameDirectory(current, old); });
    if (s != Step::Done)
        return s != Step::Stopped; // the local copy stands; the device's file is unchanged
    s = step([from = localBundle + QLatin1Char('/') + kDatabaseFile, current](FtpClient& ftp) {
        ftp.uploadLocalFilePath(from, current);
    });
    if (s == Step::Done) {
        step([old](FtpClient& ftp) { ftp.removeFile(old); });
        return true;
    }
    // A partial upload goes; the old file must be back under its name.
    step([current](FtpClient& ftp) { ftp.removeFile(current); });
    return step([current, old](FtpClient& ftp) { ftp.renameDirectory(old, current); }) ==
           Step::Done;
}

bool SyncManager::replaceRemoteDirectory(const QString& remoteName, const QString& localBundle)
{
    if (syncLocation_ == SyncLocation::ICloud)
        return replaceCloudDirectory(remoteName, localBundle);
    const QString remote = remoteJoin(remotePath_, remoteName);
    const QString aside = remote + kTemp;
    Step s = step([remote, aside](FtpClient& ftp) { ftp.renameDirectory(remote, aside); });
    if (s != Step::Done)
        return false; // nothing changed, or a lost answer the next run's start puts right
    s = step([remoteName, root = remotePath_](FtpClient& ftp) {
        ftp.makeDirectoryName(remoteName, root);
    });
    if (s == Step::Done)
        s = uploadBundle(localBundle, remote);
    if (s == Step::Done) {
        removeRemoteFolder(aside);
        return true;
    }
    // What was uploaded goes, and the old copy must really be back under its name.
    if (s != Step::Stopped)
        removeRemoteFolder(remote);
    if (step([remote, aside](FtpClient& ftp) { ftp.renameDirectory(aside, remote); }) != Step::Done)
        keptAside_ << remoteName;
    return false;
}

// --- the cloud-drive sync folder: each transfer is one copy, swapped in whole

bool SyncManager::copyDBToCloud(const SyncListEntry& entry)
{
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!local)
        return false;
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    // The copy that leaves carries the new sync date; this computer's goes back on failure.
    const std::optional<QDateTime> previous = stampSyncDate(*local, true);
    if (!previous)
        return false;
    QString error;
    if (CloudFolderController::sharedInstance().copyItem(*local, remotePath_, entry.remoteName,
                                                         &error))
        return true;
    qWarning("%s not copied to the sync folder: %s", qPrintable(entry.name), qPrintable(error));
    restoreSyncDate(*local, *previous);
    return false;
}

bool SyncManager::copyDBFromCloud(const SyncListEntry& entry)
{
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    const auto remote = cloudBundle(entry.remoteName);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!remote || !local || QFileInfo::exists(*local))
        return false;
    const std::optional<QDateTime> previous = stampSyncDate(*remote, true);
    if (!previous)
        return false; // unreadable: nothing is copied
    QString error;
    if (CloudFolderController::sharedInstance().copyItem(*remote, FolderPaths::databasesPath(),
                                                         QFileInfo(*local).fileName(), &error))
        return true;
    qWarning("%s not copied from the sync folder: %s", qPrintable(entry.name), qPrintable(error));
    restoreSyncDate(*remote, *previous);
    return false;
}

bool SyncManager::replaceCloudDirectory(const QString& remoteName, const QString& localBundle)
{
    // The folder's copy keeps its own name; it is replaced only once the new one is complete.
    QString error;
    if (CloudFolderController::sharedInstance().copyItem(localBundle, remotePath_, remoteName,
                                                         &error))
        return true;
    qWarning("%s not written to the sync folder: %s", qPrintable(remoteName), qPrintable(error));
    return false;
}
