// Whole bundles between this computer and the device or the cloud-drive sync folder. Nothing
// half written ever stands under a bundle's final name on either side: copies are built under
// "<name>_temp" and renamed at the end, swaps move the old copy aside and bring it back when the
// new one does not arrive whole.
#include "SyncManager.h"

#include "Clock.h"
#include "CloudFolderController.h"
#include "DBManager.h"
#include "FolderPaths.h"
#include "FtpSession.h"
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
    Step s = ftp_->makeDirectory(kImages, remoteFolder);
    const QFileInfoList pictures =
        QDir(localBundle + QLatin1Char('/') + kImages).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& picture : pictures) {
        if (s != Step::Done)
            break;
        s = ftp_->upload(picture.filePath(),
                         remoteJoin(remoteFolder, kImages) + QLatin1Char('/') + picture.fileName());
    }
    if (s == Step::Done)
        s = ftp_->upload(localBundle + QLatin1Char('/') + kDatabaseFile,
                         remoteJoin(remoteFolder, kDatabaseFile));
    return s;
}

SyncManager::Step SyncManager::makeRemoteTemp(const QString& name)
{
    // A copy left by an interrupted run must not block this one.
    const QString temp = remoteJoin(remotePath_, name + kTemp);
    if (removeRemoteFolder(temp) == Step::Stopped)
        return Step::Stopped;
    return ftp_->makeDirectory(name + kTemp, remotePath_);
}

SyncManager::Step SyncManager::holdsDatabase(const QString& folder, bool& holds)
{
    const Step s = listRemote(folder);
    holds = s == Step::Done &&
            std::any_of(remoteDirList_->cbegin(), remoteDirList_->cend(), [](const auto& e) {
                return e.type == RemoteDirEntry::RegularFile && e.name == kDatabaseFile;
            });
    return s;
}

SyncManager::Step SyncManager::recoverDeviceLeftovers()
{
    // A working folder the server does not name is the root of the listing, as it always was.
    const FtpReply<QString> folder = ftp_->workingFolder();
    if (folder == Step::Stopped)
        return folder;
    remotePath_ = folder.value;
    Step s = listRemote(remotePath_);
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
            s = ftp_->rename(temp, remote);
        } else {
            s = removeRemoteFolder(temp);
        }
        if (s == Step::Stopped)
            return s;
    }
    if (!changed)
        return Step::Done;
    s = listRemote(remotePath_);
    return s;
}

SyncManager::Step SyncManager::downloadBundle(const QString& remoteFolder,
                                              const QString& localFolder)
{
    const QString localImages = localFolder + QLatin1Char('/') + kImages;
    if (!QDir().mkdir(localImages))
        return Step::Failed;
    Step s = ftp_->download(remoteJoin(remoteFolder, kDatabaseFile),
                            localFolder + QLatin1Char('/') + kDatabaseFile);
    const QString remoteImages = remoteJoin(remoteFolder, kImages);
    if (s == Step::Done)
        s = listRemote(remoteImages);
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
        s = ftp_->download(remoteImages + QLatin1Char('/') + picture.name, *target);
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
        s = ftp_->rename(temp, remoteJoin(remotePath_, entry.remoteName));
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
    Step s = ftp_->rename(current, old);
    if (s != Step::Done)
        return s != Step::Stopped; // the local copy stands; the device's file is unchanged
    s = ftp_->upload(localBundle + QLatin1Char('/') + kDatabaseFile, current);
    if (s == Step::Done) {
        ftp_->removeFile(old);
        return true;
    }
    // A partial upload goes; the old file must be back under its name.
    ftp_->removeFile(current);
    return ftp_->rename(old, current) == Step::Done;
}

bool SyncManager::replaceRemoteDirectory(const QString& remoteName, const QString& localBundle)
{
    if (syncLocation_ == SyncLocation::ICloud)
        return replaceCloudDirectory(remoteName, localBundle);
    const QString remote = remoteJoin(remotePath_, remoteName);
    const QString aside = remote + kTemp;
    Step s = ftp_->rename(remote, aside);
    if (s != Step::Done)
        return false; // nothing changed, or a lost answer the next run's start puts right
    s = ftp_->makeDirectory(remoteName, remotePath_);
    if (s == Step::Done)
        s = uploadBundle(localBundle, remote);
    if (s == Step::Done) {
        removeRemoteFolder(aside);
        return true;
    }
    // What was uploaded goes, and the old copy must really be back under its name.
    if (s != Step::Stopped)
        removeRemoteFolder(remote);
    if (ftp_->rename(aside, remote) != Step::Done)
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
