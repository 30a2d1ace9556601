// The sync run with the device or the cloud-drive sync folder: connect (the device only), list
// both sides, let the user tick, copy one-sided databases across, merge two-sided ones and write
// the merged copy back to both sides.
#include "SyncManager.h"

#include "BackupFolders.h"
#include "CloudFolderController.h"
#include "ContentType.h"
#include "DatabaseMerge.h"
#include "FolderPaths.h"
#include "MainThread.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSyncCancelled = QStringLiteral("Sync cancelled.");

QString bareName(const QString& name)
{
    const QString extension = QStringLiteral(".cardexo");
    return name.endsWith(extension) ? name.left(name.size() - extension.size()) : name;
}

} // namespace

// The merge's questions become the run's dialogs: each is shown on the main thread while the
// worker waits for its answer.
class SyncManager::RunResolver : public MergeResolver {
public:
    explicit RunResolver(SyncManager& manager) : manager_(manager) {}

    StructureChoice chooseStructure(const QList<StructureRow>& mac,
                                    const QList<StructureRow>& other,
                                    const QString& databaseName) override
    {
        const Step s = manager_.waitFor(Waiting::Structure, [this, mac, other, databaseName] {
            manager_.view_->showStructureConflict(mac, other, databaseName);
        });
        const StructureChoice choice =
            s == Step::Done ? manager_.structureAnswer_ : StructureChoice::Skip;
        if (choice != StructureChoice::Skip)
            manager_.progress(manager_.lastProgress_);
        return choice;
    }
    bool reviewRecords(MergeReview& review) override
    {
        const Step s = manager_.waitFor(
            Waiting::Review, [this, &review] { manager_.view_->showReviewConflict(&review); });
        const bool keep = s == Step::Done && manager_.reviewAnswer_;
        if (keep)
            manager_.progress(manager_.lastProgress_);
        return keep;
    }
    bool cancelled() const override { return manager_.stopped(); }

private:
    SyncManager& manager_;
};

void SyncManager::startSync(const QString& ip, int port, const QStringList& localDBList)
{
    if (active_)
        return;
    active_ = true;
    reloadAtEnd_ = true; // synced or not, the library reads its folder again
    location_ = BackupLocation::Device;
    syncLocation_ = SyncLocation::Device;
    templatesBackup_ = Settings::instance().intValue(SettingsKey::TemplateBackup) != 0;
    ip_ = ip;
    port_ = port;
    view_->setOtherSide(tr("iOS device"));
    view_->showProgress(tr("Connecting…"));
    view_->enableAbortButton(true);
    startWorker([this, localDBList] { syncThread(localDBList); });
}

void SyncManager::iCloudSync(const QStringList& localDBList)
{
    if (active_)
        return;
    active_ = true;
    reloadAtEnd_ = true;
    location_ = BackupLocation::ICloud; // a backup first saves this computer's side only
    syncLocation_ = SyncLocation::ICloud;
    templatesBackup_ = Settings::instance().intValue(SettingsKey::TemplateBackup) != 0;
    remotePath_ = CloudFolderController::sharedInstance().syncPath();
    view_->setOtherSide(tr("Cloud Folder"));
    view_->showProgress(tr("Gathering Databases list…"));
    view_->enableAbortButton(true);
    startWorker([this, localDBList] { syncThread(localDBList); });
}

void SyncManager::syncTableAnswered(const std::optional<QList<SyncListEntry>>& entries)
{
    if (waiting_ != Waiting::SyncTable)
        return;
    if (!entries) {
        cancelRestore(); // the run ends without an alert
        return;
    }
    chosen_ = *entries;
    answered(Waiting::SyncTable);
}

void SyncManager::structureAnswered(StructureChoice choice)
{
    if (waiting_ != Waiting::Structure)
        return;
    structureAnswer_ = choice;
    answered(Waiting::Structure);
}

void SyncManager::reviewAnswered(bool keep)
{
    if (waiting_ != Waiting::Review)
        return;
    reviewAnswer_ = keep;
    answered(Waiting::Review);
}

void SyncManager::progress(const QString& title)
{
    lastProgress_ = title;
    emit progressChanged(title);
}

void SyncManager::failSync(const QString& text)
{
    showErrorFromWorker(kSyncCancelled, text);
}

void SyncManager::syncThread(const QStringList& localDBList)
{
    QStringList notSynced;
    const bool wentThrough = runSync(localDBList, notSynced);
    disconnectAtEnd();
    QDir(FolderPaths::tempFolderPath()).removeRecursively();
    if (wentThrough && !stopped())
        alert([this] { view_->showSuccess(tr("Sync successful.")); });
}

bool SyncManager::runSync(const QStringList& localDBList, QStringList& notSynced)
{
    if (syncLocation_ == SyncLocation::ICloud) {
        if (stopped())
            return false;
        if (!listSyncFolder()) {
            failSync(tr("Error gathering Databases list."));
            return false;
        }
    } else {
        if (!connectWithRetries())
            return false;
        progress(tr("Connected. Gathering Databases list…"));
        const Step s = recoverDeviceLeftovers();
        if (s == Step::Stopped)
            return false;
        if (s == Step::Failed) {
            failSync(tr("Error gathering Databases list."));
            return false;
        }
    }

    const std::optional<QList<SyncListEntry>> ticked = pickDBsToSync(localDBList);
    if (!ticked)
        return false;

    if (Settings::instance().intValue(SettingsKey::Backup) != 0) {
        QString message;
        switch (backup(localDBList, message, false)) {
        case BackupResult::Stopped:
            return false;
        case BackupResult::Failed:
        case BackupResult::FailedWithMessage:
            failSync(tr("There was an error during the sync process. Please, try again later"));
            return false;
        case BackupResult::Succeeded:
            break;
        }
    }

    for (const SyncListEntry& entry : *ticked) {
        if (entry.side == SyncListEntry::BothSides)
            continue;
        const bool copied =
            entry.side == SyncListEntry::MacOnly ? copyDBToRemote(entry) : copyDBFromRemote(entry);
        if (stopped())
            return false;
        // A copy that failed in a local step is as unsynced as one failed on the wire.
        if (!copied)
            notSynced << entry.name;
    }

    const std::optional<QStringList> downloaded = pickDBsToMerge(*ticked, notSynced);
    if (!downloaded || !mergeDBs(*ticked, *downloaded, notSynced))
        return false;

    progress(tr("Finishing…"));
    if (!notSynced.isEmpty()) {
        QString text = SyncListEntry::notSyncedMessage(notSynced);
        for (const QString& name : std::as_const(keptAside_))
            text += QLatin1String("\n\n") +
                    tr("The device's copy of “%1” is kept aside under “%2” and is put back at the "
                       "start of the next sync, backup or restore with the device.")
                        .arg(bareName(name), name + QStringLiteral("_temp"));
        failSync(text);
        return false;
    }
    return true;
}

bool SyncManager::listSyncFolder()
{
    remoteDirList_.reset();
    if (remotePath_.isEmpty())
        return false; // no cloud-drive folder
    CloudFolderController::sharedInstance().recoverInterruptedCopies(remotePath_);
    CloudFolderController::sharedInstance().metadataContentsOfURL(
        remotePath_, {ContentType::kBundleType}, [this](const QList<CloudItem>& items) {
            QList<RemoteDirEntry> entries;
            for (const CloudItem& item : items)
                entries.append({item.name, RemoteDirEntry::Folder, item.modified});
            remoteDirList_ = entries;
        });
    return remoteDirList_.has_value();
}

std::optional<QString> SyncManager::cloudBundle(const QString& remoteName) const
{
    return plainBundleForEntry(remotePath_, remoteName);
}

bool SyncManager::connectWithRetries()
{
    Step s = connectStep();
    if (s == Step::Stopped)
        return false;
    if (s == Step::Refused) {
        failSync(tr("Connection refused."));
        return false;
    }
    // The first attempt and at most ten more, at once one after the other.
    for (int retry = 0; !s.ok() && s != Step::Stopped && retry < 10; ++retry)
        s = connectStep();
    if (s == Step::Stopped)
        return false;
    if (!s.ok()) {
        failSync(tr("A connection error has occurred. Please try again."));
        return false;
    }
    return true;
}

std::optional<QList<SyncListEntry>> SyncManager::pickDBsToSync(const QStringList& localDBList)
{
    const QStringList last = Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList();
    const QList<SyncListEntry> entries = SyncListEntry::join(
        SyncListEntry::fromNames(localDBList, SyncListEntry::MacOnly, last),
        SyncListEntry::fromNames(SyncListEntry::remoteDatabaseNames(*remoteDirList_),
                                 SyncListEntry::OtherOnly, last));
    chosen_.clear();
    const Step s = waitFor(Waiting::SyncTable, [this, entries] { view_->showSyncTable(entries); });
    if (s != Step::Done)
        return std::nullopt;
    QList<SyncListEntry> ticked;
    QStringList names;
    for (const SyncListEntry& entry : chosen_)
        if (entry.checked) {
            ticked << entry;
            names << entry.name;
        }
    Settings::instance().setValue(SettingsKey::LastSyncedDbs, names);
    return ticked;
}

std::optional<QStringList> SyncManager::pickDBsToMerge(const QList<SyncListEntry>& ticked,
                                                       QStringList& notSynced)
{
    const QString temp = FolderPaths::tempFolderPath();
    QDir(temp).removeRecursively();
    QDir().mkdir(temp);
    QStringList downloaded;
    for (const SyncListEntry& entry : ticked) {
        if (entry.side != SyncListEntry::BothSides)
            continue;
        progress(tr("Gathering info on database “%1”…").arg(bareName(entry.name)));
        if (syncLocation_ == SyncLocation::ICloud) {
            // The merge reads the folder's bundle where it is.
            if (cloudBundle(entry.remoteName))
                downloaded << entry.name;
            else
                notSynced << entry.name;
            continue;
        }
        const auto target = localPathForEntry(temp, entry.name + QStringLiteral("_temp"));
        if (target && QDir().mkdir(*target)) {
            const Step s = downloadBundle(remoteJoin(remotePath_, entry.remoteName), *target);
            if (s == Step::Stopped)
                return std::nullopt;
            if (s == Step::Done) {
                downloaded << entry.name;
                continue;
            }
        }
        notSynced << entry.name;
    }
    return downloaded;
}

bool SyncManager::mergeDBs(const QList<SyncListEntry>& ticked, const QStringList& downloaded,
                           QStringList& notSynced)
{
    RunResolver resolver(*this);
    const bool iCloud = syncLocation_ == SyncLocation::ICloud;
    DatabaseMerge merge(resolver, templatePath_, iCloud);
    const QString temp = FolderPaths::tempFolderPath();
    for (const SyncListEntry& entry : ticked) {
        if (!downloaded.contains(entry.name))
            continue;
        const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
        const auto merged = localPathForEntry(temp, entry.name + QStringLiteral("_merged"));
        const auto other = iCloud ? cloudBundle(entry.remoteName)
                                  : localPathForEntry(temp, entry.name + QStringLiteral("_temp"));
        const bool ok = local && merged && other && merge.merge(*local, *other, *merged);
        if (stopped())
            return false;
        if (!ok) {
            if (!merge.errorText().isEmpty())
                qWarning("%s not merged: %s", qPrintable(entry.name),
                         qPrintable(merge.errorText()));
            notSynced << entry.name;
            continue;
        }
        progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
        if (!beginSwap(bareName(entry.name)))
            return false;
        const bool swapped = BackupFolders::swapInFolder(*local, *merged) &&
                             replaceRemoteDirectory(entry.remoteName, *local);
        endSwap(swapped);
        if (stopped())
            return false;
        if (!swapped)
            notSynced << entry.name;
    }
    return true;
}
