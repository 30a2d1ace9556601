// The sync run with the device or the cloud-drive sync folder: connect (the device only), list
// both sides, let the user tick, copy one-sided databases across, merge two-sided ones and write
// the merged copy back to both sides.
#include "TwoSidedSync.h"

#include "BackupRun.h"
#include "BundleTransfer.h"
#include "Clock.h"
#include "ClosedBundle.h"
#include "CloudFolderController.h"
#include "ContentType.h"
#include "DatabaseMerge.h"
#include "DeviceCopySide.h"
#include "FaultPoint.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "OutsideDatabase.h"
#include "RemoteFolder.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"
#include "UnchangedCopies.h"
#include "WorkPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <functional>

namespace {

// A copy from the other side holding what the program never puts in a bundle (triggers, views,
// other tables) does not join the library. The bundle was new here, so nothing else is lost.
bool refusedAsForeign(const QString& bundle)
{
    if (!OutsideDatabase::isForeign(bundle))
        return false;
    qWarning("%s holds parts the program does not make: not taken", qPrintable(bundle));
    QDir(bundle).removeRecursively();
    return true;
}

const QString kSyncCancelled = QStringLiteral("Sync cancelled.");
const QString kAsideSuffix = QStringLiteral("_temp");
const QString kSyncedFile = QStringLiteral("database.db");
// The companion's old database file while it writes a new one beside it.
const QString kReplacedFile = QStringLiteral("database_old.db");

QString bareName(const QString& name)
{
    const QString extension = QStringLiteral(".cardexo");
    return name.endsWith(extension) ? name.left(name.size() - extension.size()) : name;
}

// A bundle's sync date as stored (-1: never synced) before and after a stamp.
struct Stamp {
    double before = -1;
    double after = -1;
};

// Stamps the bundle's sync date with `when`; nothing when the bundle cannot be opened or the
// date not written. Nothing else of the bundle changes: an old file's pictures are left to the
// window's own open, and unused pictures where they are.
std::optional<Stamp> stampSyncDate(const QString& bundle,
                                   const QDateTime& when = Clock::currentDateTime())
{
    ClosedBundle closed;
    if (!closed.openAsItIs(bundle))
        return std::nullopt;
    const double before = closed.store().datesAndIcon().getDates().at(2);
    if (!closed.setSyncDate(when))
        return std::nullopt;
    return Stamp{before, closed.store().datesAndIcon().getDates().at(2)};
}

void restoreSyncDate(const QString& bundle, const Stamp& stamp)
{
    const QDateTime previous =
        stamp.before > 0 ? DatesAndIconStore::dateFromNumber(stamp.before) : QDateTime();
    ClosedBundle closed;
    if (!closed.openAsItIs(bundle) || !closed.setSyncDate(previous))
        qWarning("The sync date of %s could not be put back", qPrintable(bundle));
}

// This computer's bases of database `name` with the sides other than `side` follow its copy,
// which `follow` tells how it moved on.
void followOtherBases(const QString& side, const QString& name,
                      const std::function<void(SyncBase&)>& follow)
{
    for (const QString& path : SyncBase::otherSidePaths(side, name)) {
        if (std::optional<SyncBase> was = SyncBase::read(path)) {
            follow(*was);
            if (!was->write(path))
                qWarning("%s cannot be kept in step", qPrintable(path));
        }
    }
}

// Whether reading the databases `names` of this computer leaves their files as they are. A
// journal left by a cut-off write is played back by the first reader, and a write-ahead log is
// folded in when the last reader closes: either changes the file under a copy being made.
bool readsLeaveAsTheyAre(const QStringList& names)
{
    for (const QString& name : names) {
        const auto bundle = localPathForEntry(FolderPaths::databasesPath(), name);
        if (!bundle)
            return false;
        const QString file = *bundle + QLatin1Char('/') + kSyncedFile;
        if (QFileInfo::exists(file + QStringLiteral("-journal")) ||
            QFileInfo::exists(file + QStringLiteral("-wal")))
            return false;
        // The header's read and write versions: 2 in a database kept with a write-ahead log.
        QFile db(file);
        if (db.open(QIODevice::ReadOnly)) {
            const QByteArray header = db.read(20);
            if (header.size() == 20 && (header.at(18) == 2 || header.at(19) == 2))
                return false;
        }
    }
    return true;
}

// What a copy down of the bundle at `from` on `side` takes: its database file and its
// pictures, never the file the companion keeps aside while it replaces its own. A bundle
// without its database file is caught while the companion replaces it: nothing is taken.
bool takeBundleFiles(CopySide& side, const QString& from, CopyRecord& record)
{
    QList<CopyFile> files;
    bool exists = false;
    if (side.files(from, files, exists) != CopyStep::Done || !exists)
        return false;
    files.removeIf([](const CopyFile& file) { return file.path == kReplacedFile; });
    if (std::none_of(files.cbegin(), files.cend(),
                     [](const CopyFile& file) { return file.path == kSyncedFile; })) {
        qWarning("%s holds no %s: not taken", qPrintable(from), qPrintable(kSyncedFile));
        return false;
    }
    record.files = files;
    return true;
}

CopyRecord plannedCopy(CopyKind kind, CopyPlace place, const QString& name, const QString& from,
                       const QString& to)
{
    CopyRecord record;
    record.kind = kind;
    record.place = place;
    record.name = bareName(name);
    record.from = from;
    record.to = to;
    return record;
}

} // namespace

// The merge's questions become the run's dialogs: each is shown on the main thread while the
// worker waits for its answer.
class TwoSidedSync::RunResolver : public MergeResolver {
public:
    explicit RunResolver(TwoSidedSync& sync) : sync_(sync) {}

    StructureChoice chooseStructure(const QList<StructureRow>& here,
                                    const QList<StructureRow>& other,
                                    const QString& databaseName) override
    {
        const Step s =
            sync_.run_.waitFor(SyncRun::Waiting::Structure, [this, here, other, databaseName] {
                sync_.run_.view()->showStructureConflict(here, other, databaseName);
            });
        const StructureChoice choice =
            s == Step::Done ? sync_.structureAnswer_ : StructureChoice::Skip;
        if (choice != StructureChoice::Skip)
            sync_.progress(sync_.lastProgress_);
        return choice;
    }
    bool reviewRecords(MergeReview& review) override
    {
        const Step s = sync_.run_.waitFor(SyncRun::Waiting::Review, [this, &review] {
            sync_.run_.view()->showReviewConflict(&review);
        });
        const bool keep = s == Step::Done && sync_.reviewAnswer_;
        if (keep)
            sync_.progress(sync_.lastProgress_);
        return keep;
    }
    bool cancelled() const override { return sync_.run_.stopped(); }
    void convertingPictures(qsizetype done, qsizetype total,
                            const QString& databaseName) const override
    {
        emit sync_.run_.progressChanged(tr("Converting the pictures of “%1”… (%2 of %3)")
                                            .arg(databaseName)
                                            .arg(done)
                                            .arg(total));
    }

private:
    TwoSidedSync& sync_;
};

void TwoSidedSync::startSync(const QString& ip, int port, const QStringList& localDBList)
{
    if (!run_.begin())
        return;
    run_.setReloadAtEnd(true); // synced or not, the library reads its folder again
    run_.setLocation(BackupLocation::Device);
    syncLocation_ = SyncLocation::Device;
    backup_.setTemplatesBackup(Settings::instance().intValue(SettingsKey::TemplateBackup) != 0);
    remote_.setAddress(ip, port);
    baseSide_ = QStringLiteral("Device %1").arg(ip);
    run_.view()->setOtherSide(tr("iOS device"));
    run_.view()->showProgress(tr("Connecting…"));
    run_.view()->enableAbortButton(true);
    run_.startWorker([this, localDBList] { syncThread(localDBList); });
}

void TwoSidedSync::syncWithCloudFolder(const QStringList& localDBList)
{
    if (!run_.begin())
        return;
    run_.setReloadAtEnd(true);
    run_.setLocation(BackupLocation::CloudFolder); // a backup first saves this computer's side only
    syncLocation_ = SyncLocation::CloudFolder;
    baseSide_ = QStringLiteral("CloudFolder");
    backup_.setTemplatesBackup(Settings::instance().intValue(SettingsKey::TemplateBackup) != 0);
    remote_.setPath(CloudFolderController::instance().syncPath());
    run_.view()->setOtherSide(tr("Cloud Folder"));
    run_.view()->showProgress(tr("Gathering Databases list…"));
    run_.view()->enableAbortButton(true);
    run_.startWorker([this, localDBList] { syncThread(localDBList); });
}

void TwoSidedSync::syncTableAnswered(const std::optional<QList<SyncListEntry>>& entries)
{
    if (run_.waiting() != SyncRun::Waiting::SyncTable)
        return;
    if (!entries) {
        run_.cancelRestore(); // the run ends without an alert
        return;
    }
    chosen_ = *entries;
    run_.answered(SyncRun::Waiting::SyncTable);
}

void TwoSidedSync::structureAnswered(StructureChoice choice)
{
    if (run_.waiting() != SyncRun::Waiting::Structure)
        return;
    structureAnswer_ = choice;
    run_.answered(SyncRun::Waiting::Structure);
}

void TwoSidedSync::reviewAnswered(bool keep)
{
    if (run_.waiting() != SyncRun::Waiting::Review)
        return;
    reviewAnswer_ = keep;
    run_.answered(SyncRun::Waiting::Review);
}

void TwoSidedSync::progress(const QString& title)
{
    lastProgress_ = title;
    emit run_.progressChanged(title);
}

void TwoSidedSync::failSync(const QString& text)
{
    run_.showErrorFromWorker(kSyncCancelled, text);
}

void TwoSidedSync::syncThread(const QStringList& localDBList)
{
    QStringList notSynced;
    const bool wentThrough = runSync(localDBList, notSynced);
    remote_.disconnectAtEnd();
    QDir(FolderPaths::tempFolderPath()).removeRecursively();
    if (wentThrough && !run_.stopped())
        run_.alert([this] { run_.view()->showSuccess(tr("Sync successful.")); });
    // This computer's copies that merged ones replaced go once the person has the answer; until
    // then each record stays open, and a run cut short leaves them to the next start.
    for (const CopyRecord& record : std::as_const(setAside_))
        BundleTransfer::dropAside(journal_, record, local_);
    setAside_.clear();
}

bool TwoSidedSync::runSync(const QStringList& localDBList, QStringList& notSynced)
{
    if (syncLocation_ == SyncLocation::CloudFolder) {
        if (run_.stopped())
            return false;
        if (!listSyncFolder()) {
            failSync(tr("Error gathering Databases list."));
            return false;
        }
    } else {
        if (!connectWithRetries())
            return false;
        progress(tr("Connected. Gathering Databases list…"));
        const Step s = remote_.recoverDeviceLeftovers();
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

    // The backup taken beside the reads is awaited on every way out of the run.
    const auto awaitBackup = qScopeGuard([this] { backup_.awaitBeside(); });
    if (Settings::instance().intValue(SettingsKey::Backup) != 0) {
        if (syncLocation_ == SyncLocation::CloudFolder && readsLeaveAsTheyAre(localDBList)) {
            // Until the first change to either side the run only reads this computer's copies:
            // the backup copies them meanwhile.
            emit run_.progressChanged(BackupRun::backingUpHere());
            backup_.startBeside(localDBList);
        } else {
            // First: the device's part of the backup needs the run's one connection to the
            // device, and a database that a read would change is copied before it is read.
            QString message;
            if (!backupStands(backup_.backup(localDBList, message, false)))
                return false;
        }
    }

    for (const SyncListEntry& entry : *ticked) {
        if (entry.side == SyncListEntry::BothSides)
            continue;
        if (!backupStands())
            return false;
        const bool copied =
            entry.side == SyncListEntry::HereOnly ? copyDBToRemote(entry) : copyDBFromRemote(entry);
        if (run_.stopped())
            return false;
        // A copy that failed in a local step is as unsynced as one failed on the wire.
        if (!copied)
            notSynced << entry.name;
        else if (const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name))
            keepBase(entry.name, SyncBase::fromBundle(*local),
                     entry.side == SyncListEntry::OtherOnly);
    }

    const std::optional<QStringList> downloaded = pickDBsToMerge(*ticked, notSynced);
    if (!downloaded || !mergeDBs(*ticked, *downloaded, notSynced))
        return false;

    if (!backupStands())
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

bool TwoSidedSync::backupStands()
{
    if (!backup_.besideUnderWay())
        return true;
    // The sheet says what the run waits for, then again what it was doing.
    const bool waits = !backup_.besideDone();
    if (waits)
        emit run_.progressChanged(BackupRun::backingUpHere());
    const bool stands = backupStands(backup_.awaitBeside());
    if (stands && waits && !lastProgress_.isEmpty())
        emit run_.progressChanged(lastProgress_);
    return stands;
}

bool TwoSidedSync::backupStands(BackupResult result)
{
    switch (result) {
    case BackupResult::Stopped:
        return false;
    case BackupResult::Failed:
    case BackupResult::FailedWithMessage:
        failSync(tr("There was an error during the sync process. Please, try again later"));
        return false;
    case BackupResult::Succeeded:
        break;
    }
    return true;
}

bool TwoSidedSync::listSyncFolder()
{
    remote_.setListing(std::nullopt);
    if (remote_.path().isEmpty())
        return false; // no cloud-drive folder
    // What a cut-off run of this computer left is settled from its record first; then what
    // another computer's client may have left.
    BundleTransfer::settleThisComputer(journal_, {CopyKind::CloudCopyUp, CopyKind::CloudCopyDown});
    CloudFolderController::instance().recoverInterruptedCopies(remote_.path());
    CloudFolderController::instance().listFolder(
        remote_.path(), {ContentType::kBundleType}, [this](const QList<CloudItem>& items) {
            QList<RemoteDirEntry> entries;
            for (const CloudItem& item : items)
                entries.append({item.name, RemoteDirEntry::Folder, item.modified});
            remote_.setListing(entries);
        });
    return remote_.listing().has_value();
}

std::optional<QString> TwoSidedSync::cloudBundle(const QString& remoteName) const
{
    return plainBundleForEntry(remote_.path(), remoteName);
}

bool TwoSidedSync::connectWithRetries()
{
    Step s = remote_.connectStep();
    if (s == Step::Stopped)
        return false;
    if (s == Step::Refused) {
        failSync(tr("Connection refused."));
        return false;
    }
    // The first attempt and at most ten more, at once one after the other.
    for (int retry = 0; !s.ok() && s != Step::Stopped && retry < 10; ++retry)
        s = remote_.connectStep();
    if (s == Step::Stopped)
        return false;
    if (!s.ok()) {
        failSync(tr("A connection error has occurred. Please try again."));
        return false;
    }
    return true;
}

std::optional<QList<SyncListEntry>> TwoSidedSync::pickDBsToSync(const QStringList& localDBList)
{
    const QStringList last = Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList();
    const QList<SyncListEntry> entries = SyncListEntry::join(
        SyncListEntry::fromNames(localDBList, SyncListEntry::HereOnly, last),
        SyncListEntry::fromNames(SyncListEntry::remoteDatabaseNames(*remote_.listing()),
                                 SyncListEntry::OtherOnly, last));
    chosen_.clear();
    const Step s = run_.waitFor(SyncRun::Waiting::SyncTable,
                                [this, entries] { run_.view()->showSyncTable(entries); });
    if (s != Step::Done)
        return std::nullopt;
    QList<SyncListEntry> ticked;
    QStringList names;
    for (const SyncListEntry& entry : chosen_)
        if (entry.checked) {
            ticked << entry;
            names << entry.name;
        }
    // Each write of the settings file waits for the disk: the same list is not written again.
    if (names != last)
        Settings::instance().setValue(SettingsKey::LastSyncedDbs, names);
    return ticked;
}

std::optional<QStringList> TwoSidedSync::pickDBsToMerge(const QList<SyncListEntry>& ticked,
                                                        QStringList& notSynced)
{
    const QString temp = FolderPaths::tempFolderPath();
    QDir(temp).removeRecursively();
    FileFailure::makeFolders(temp);
    QStringList downloaded;
    for (const SyncListEntry& entry : ticked) {
        if (entry.side != SyncListEntry::BothSides)
            continue;
        progress(tr("Gathering info on database “%1”…").arg(bareName(entry.name)));
        if (syncLocation_ == SyncLocation::CloudFolder) {
            // The merge reads the folder's bundle where it is.
            if (cloudBundle(entry.remoteName))
                downloaded << entry.name;
            else
                notSynced << entry.name;
            continue;
        }
        // The merge reads only a copy proven whole against the device's listing.
        const auto target = localPathForEntry(temp, entry.name + QStringLiteral("_temp"));
        if (target) {
            CopyRecord record =
                plannedCopy(CopyKind::DeviceCopyDown, CopyPlace::ThisComputer, entry.name,
                            RemoteFolder::remoteJoin(remote_.path(), entry.remoteName), *target);
            record.staging = *target + QStringLiteral("_download");
            DeviceCopySide device(run_.ftp());
            const CopyStep s = takeBundleFiles(device, record.from, record)
                                   ? transfer(device, local_, record)
                                   : CopyStep::Failed;
            if (s == CopyStep::Stopped && run_.stopped())
                return std::nullopt;
            if (s == CopyStep::Done) {
                downloaded << entry.name;
                continue;
            }
        }
        notSynced << entry.name;
    }
    return downloaded;
}

bool TwoSidedSync::mergeDBs(const QList<SyncListEntry>& ticked, const QStringList& downloaded,
                            QStringList& notSynced)
{
    RunResolver resolver(*this);
    const bool cloudFolder = syncLocation_ == SyncLocation::CloudFolder;
    DatabaseMerge merge(resolver, templatePath_, cloudFolder);
    const QString temp = FolderPaths::tempFolderPath();
    for (const SyncListEntry& entry : ticked) {
        if (!downloaded.contains(entry.name))
            continue;
        const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
        const auto merged = localPathForEntry(temp, entry.name + QStringLiteral("_merged"));
        const auto other = cloudFolder
                               ? cloudBundle(entry.remoteName)
                               : localPathForEntry(temp, entry.name + QStringLiteral("_temp"));
        std::optional<SyncBase> base;
        if (local)
            base = SyncBase::read(SyncBase::pathFor(baseSide_, entry.name));
        // Neither side changed since they last met: both stay as they are, with the sync date
        // of that meeting, and so does what they hold in common.
        if (local && other && base && UnchangedCopies::sameAsBase(*local, *other, *base))
            continue;
        merge.setBase(std::move(base));
        const bool ok = local && merged && other && merge.merge(*local, *other, *merged);
        if (run_.stopped())
            return false;
        if (!ok) {
            if (!merge.errorText().isEmpty())
                qWarning("%s not merged: %s", qPrintable(entry.name),
                         qPrintable(merge.errorText()));
            notSynced << entry.name;
            continue;
        }
        if (!backupStands())
            return false;
        progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
        // What both sides will hold is written beside the swap, and put in place once it is done.
        SyncBase::Staging nextBase(merge.mergedBase(), SyncBase::pathFor(baseSide_, entry.name));
        if (!run_.beginSwap(bareName(entry.name)))
            return false;
        // The merged copy replaces this computer's only once it is proven whole and on the disk;
        // the merge made it durable as its last step.
        CopyRecord record =
            plannedCopy(CopyKind::MergedSwap, CopyPlace::ThisComputer, entry.name, *merged, *local);
        record.staging = *merged;
        record.aside = *local + QStringLiteral("_temp2");
        FaultPoint::reached("merged copy durable");
        const bool swapped =
            cloudFolder ? placeMergedCopies(entry.remoteName, record)
                        : BundleTransfer(journal_, local_, local_)
                                      .placeStaged(record, BundleTransfer::Staged::Durable) ==
                                  CopyStep::Done &&
                              replaceRemoteDirectory(entry.remoteName, *local);
        endSwap(swapped);
        if (run_.stopped())
            return false;
        if (!swapped) {
            notSynced << entry.name;
            continue;
        }
        // This computer's other bases of the database follow its fields' new IDs; one left
        // behind no longer names this copy's sync date and meets the fields by name.
        followOtherBases(baseSide_, entry.name,
                         [&merge](SyncBase& was) { merge.followThisComputer(was); });
        // Kept as it was when it cannot be written: the older meeting is still one both copies
        // came from.
        if (!nextBase.putInPlace())
            qWarning("%s: what both sides hold cannot be kept", qPrintable(entry.name));
    }
    return true;
}

void TwoSidedSync::keepBase(const QString& name, const std::optional<SyncBase>& base,
                            bool replacedHere) const
{
    // A copy that came down replaced whatever this computer held: no other side met it.
    if (replacedHere)
        SyncBase::forgetOtherSides(baseSide_, name);
    // Both sides are proven whole and hold the same: what they hold is the base of their next
    // meeting. Kept as it was when it cannot be written: the older meeting is still one both
    // copies came from.
    if (!base || !base->write(SyncBase::pathFor(baseSide_, name)))
        qWarning("%s: what both sides hold cannot be kept", qPrintable(name));
}

void TwoSidedSync::followCopyUp(const QString& name, double before, double after) const
{
    // The copy that left is this computer's but for its new sync date: what it held when it
    // last met each other side still stands, under that date.
    followOtherBases(baseSide_, name,
                     [before, after](SyncBase& was) { was.followThisComputer(before, after); });
}

CopyStep TwoSidedSync::transfer(CopySide& source, CopySide& target, CopyRecord& record,
                                bool* leftForLater)
{
    BundleTransfer copy(journal_, source, target);
    copy.setStopped([this] { return run_.stopped(); });
    const CopyStep s = copy.copy(record);
    // A record still there after the copy ended: what it set aside waits for the next run.
    if (leftForLater)
        *leftForLater = s != CopyStep::Done && journal_.find(record.id).has_value();
    return s;
}

bool TwoSidedSync::copyDBToRemote(const SyncListEntry& entry)
{
    if (syncLocation_ == SyncLocation::CloudFolder)
        return copyDBToCloud(entry);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!local)
        return false;
    const std::optional<Stamp> stamp = stampSyncDate(*local);
    if (!stamp)
        return false;
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    const QString remote = RemoteFolder::remoteJoin(remote_.path(), entry.remoteName);
    CopyRecord record =
        plannedCopy(CopyKind::DeviceCopyUp, CopyPlace::Device, entry.name, *local, remote);
    record.staging = remote + kAsideSuffix;
    DeviceCopySide device(run_.ftp());
    if (transfer(local_, device, record) == CopyStep::Done) {
        followCopyUp(entry.name, stamp->before, stamp->after);
        return true;
    }
    restoreSyncDate(*local, *stamp);
    return false;
}

bool TwoSidedSync::copyDBFromRemote(const SyncListEntry& entry)
{
    if (syncLocation_ == SyncLocation::CloudFolder)
        return copyDBFromCloud(entry);
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    // The name comes from the device's listing: it must stay inside the Databases folder.
    const auto temp = localPathForEntry(FolderPaths::databasesPath(), entry.name + kAsideSuffix);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!temp || !local || QFileInfo::exists(*local))
        return false;
    const QString remote = RemoteFolder::remoteJoin(remote_.path(), entry.remoteName);
    CopyRecord record =
        plannedCopy(CopyKind::DeviceCopyDown, CopyPlace::ThisComputer, entry.name, remote, *local);
    record.staging = *temp;
    DeviceCopySide device(run_.ftp());
    if (!takeBundleFiles(device, remote, record) ||
        transfer(device, local_, record) != CopyStep::Done || refusedAsForeign(*local))
        return false;
    {
        ClosedBundle closed;
        // Without its date the copy still stands: the next sync compares it as one never synced.
        if (!closed.openLazily(*local) || !closed.setSyncDate(Clock::currentDateTime()))
            qWarning("The sync date of %s could not be written", qPrintable(*local));
    }
    if (!run_.beginSwap(bareName(entry.name)))
        return true; // the local copy stands; the device's file is unchanged
    bool keptAside = false;
    const bool refreshed = refreshRemoteDatabaseFile(*local, remote, keptAside);
    run_.endSwap(refreshed, keptAside);
    return refreshed;
}

bool TwoSidedSync::refreshRemoteDatabaseFile(const QString& localBundle,
                                             const QString& remoteFolder, bool& keptAside)
{
    // The device's copy gets the database file carrying the new sync date; its old file waits
    // aside until the new one is proven whole.
    CopyRecord record =
        plannedCopy(CopyKind::DeviceRefresh, CopyPlace::Device, QFileInfo(localBundle).fileName(),
                    localBundle + QLatin1Char('/') + kSyncedFile,
                    RemoteFolder::remoteJoin(remoteFolder, kSyncedFile));
    record.aside = RemoteFolder::remoteJoin(remoteFolder, kReplacedFile);
    DeviceCopySide device(run_.ftp());
    const CopyStep s = transfer(local_, device, record, &keptAside);
    // A refresh undone leaves the device's file as it was: the local copy still stands.
    return s == CopyStep::Done || (s == CopyStep::Failed && !keptAside);
}

bool TwoSidedSync::replaceRemoteDirectory(const QString& remoteName, const QString& localBundle)
{
    const QString remote = RemoteFolder::remoteJoin(remote_.path(), remoteName);
    CopyRecord record =
        plannedCopy(CopyKind::DeviceMergedSwap, CopyPlace::Device, remoteName, localBundle, remote);
    record.aside = remote + kAsideSuffix;
    DeviceCopySide device(run_.ftp());
    bool leftForLater = false;
    if (transfer(local_, device, record, &leftForLater) == CopyStep::Done)
        return true;
    if (leftForLater)
        keptAside_ << remoteName;
    return false;
}

// --- the cloud-drive sync folder: the same copies, between two folders of this computer

CopyRecord TwoSidedSync::syncFolderCopy(const QString& localBundle, const QString& remoteName) const
{
    const QString to = CopySide::join(remote_.path(), remoteName);
    CopyRecord record =
        plannedCopy(CopyKind::CloudCopyUp, CopyPlace::ThisComputer, remoteName, localBundle, to);
    // The folder's own names for a copy arriving and for the one it replaces.
    record.staging = to + kAsideSuffix;
    record.aside = to + QStringLiteral("_temp2");
    return record;
}

bool TwoSidedSync::copyIntoSyncFolder(const QString& localBundle, const QString& remoteName)
{
    CopyRecord record = syncFolderCopy(localBundle, remoteName);
    LocalCopySide folder;
    return FileFailure::makeFolders(remote_.path()) &&
           transfer(local_, folder, record) == CopyStep::Done;
}

bool TwoSidedSync::placeMergedCopies(const QString& remoteName, CopyRecord& record)
{
    // The quick check of the merged copy and the folder's copy of it are each a pass over the
    // whole file: they run at once. The folder's copy is staged under its "_temp" name, which
    // another computer takes only beside a "_temp2" in place of a missing bundle (never while the
    // folder's bundle stands, as it does until the swap below), and which this computer's
    // recovery takes only when it passes the quick check itself. It is proven by holding the
    // merged copy's bytes; neither copy replaces anything before the quick check has passed,
    // and a failed one takes the staged copy away again.
    const QString merged = record.staging;
    record.files = CopyProof::filesOf(merged);
    Background::Beside proof([merged, files = record.files] {
        bool whole = false;
        return LocalCopySide().isWhole(merged, files, whole) == CopyStep::Done && whole;
    });
    CopyRecord up = syncFolderCopy(merged, remoteName);
    LocalCopySide folder(CopyProof::Whole::CopyOfProven,
                         [merged](const QString& path) { return CopySide::join(merged, path); });
    BundleTransfer upTransfer(journal_, local_, folder);
    upTransfer.setStopped([this] { return run_.stopped(); });
    const bool staged =
        FileFailure::makeFolders(remote_.path()) && upTransfer.stage(up) == CopyStep::Done;
    const bool proven = proof.take() && !record.files.isEmpty();
    if (!proven) {
        qWarning("%s: the merged copy is not whole", qPrintable(record.name));
        if (staged)
            upTransfer.unstage(up);
        return false;
    }
    if (!staged) {
        qWarning("%s not written to the sync folder", qPrintable(remoteName));
        return false;
    }
    // This computer's copy first, as a copy made one after the other would: a run cut between
    // the two swaps leaves the folder's bundle as it was, and the next sync merges it again.
    BundleTransfer here(journal_, local_, local_);
    here.setDropAsideLater(true);
    if (here.placeStaged(record, BundleTransfer::Staged::Proven) != CopyStep::Done) {
        upTransfer.unstage(up);
        return false;
    }
    setAside_ << record;
    // The folder's old copy goes at once: its client would carry a lingering one to the other
    // computers.
    if (upTransfer.placeStaged(up, BundleTransfer::Staged::Proven) == CopyStep::Done)
        return true;
    qWarning("%s not written to the sync folder", qPrintable(remoteName));
    return false;
}

bool TwoSidedSync::copyDBToCloud(const SyncListEntry& entry)
{
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    if (!local)
        return false;
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    // The copy that leaves carries the new sync date; this computer's goes back on failure.
    const std::optional<Stamp> stamp = stampSyncDate(*local);
    if (!stamp)
        return false;
    if (copyIntoSyncFolder(*local, entry.remoteName)) {
        followCopyUp(entry.name, stamp->before, stamp->after);
        return true;
    }
    qWarning("%s not copied to the sync folder", qPrintable(entry.name));
    restoreSyncDate(*local, *stamp);
    return false;
}

bool TwoSidedSync::copyDBFromCloud(const SyncListEntry& entry)
{
    progress(tr("Syncing database “%1”…").arg(bareName(entry.name)));
    const auto remote = cloudBundle(entry.remoteName);
    const auto local = localPathForEntry(FolderPaths::databasesPath(), entry.name);
    const auto temp = localPathForEntry(FolderPaths::databasesPath(), entry.name + kAsideSuffix);
    if (!remote || !local || !temp || QFileInfo::exists(*local))
        return false;
    // The folder's bundle may be the last whole copy: it is only read until this computer's
    // copy stands whole, and only then do both get the time of the crossing.
    CopyRecord record =
        plannedCopy(CopyKind::CloudCopyDown, CopyPlace::ThisComputer, entry.name, *remote, *local);
    record.staging = *temp;
    if (!takeBundleFiles(local_, *remote, record) ||
        transfer(local_, local_, record) != CopyStep::Done || refusedAsForeign(*local)) {
        qWarning("%s not copied from the sync folder", qPrintable(entry.name));
        return false;
    }
    const QDateTime now = Clock::currentDateTime();
    if (!stampSyncDate(*local, now)) {
        // Unreadable: it was new here, and the folder's bundle stands as it was.
        qWarning("%s copied from the sync folder cannot be read", qPrintable(entry.name));
        QDir(*local).removeRecursively();
        return false;
    }
    ClosedBundle folderCopy;
    if (!folderCopy.openLazily(*remote) || !folderCopy.setSyncDate(now))
        qWarning("The sync date of %s could not be written", qPrintable(*remote));
    return true;
}
