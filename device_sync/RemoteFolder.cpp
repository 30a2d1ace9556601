// The device's folder as every run with it sees it, and what a cut-off run left there put right
// at the next run's start: first from this computer's records of its copies, then, for leftovers
// no record speaks of, only from what is proven.
#include "RemoteFolder.h"

#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "DeviceCopySide.h"
#include "FtpSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kTemp = QStringLiteral("_temp");
const QString kDatabaseFile = QStringLiteral("database.db");

bool hasExtension(const QString& name, const QString& extension, Qt::CaseSensitivity cs)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).compare(extension, cs) == 0;
}

} // namespace

QString RemoteFolder::ftpUser()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Anonymous") : name;
}

QString RemoteFolder::remoteJoin(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool RemoteFolder::isDeviceDatabase(const RemoteDirEntry& entry)
{
    return entry.type == RemoteDirEntry::Folder &&
           hasExtension(entry.name, QStringLiteral("cardexo"), Qt::CaseSensitive);
}

bool RemoteFolder::isTemplateFile(const QString& name)
{
    return hasExtension(name, QStringLiteral("cardexotemplate"), Qt::CaseInsensitive);
}

RemoteFolder::Step RemoteFolder::connectStep()
{
    const Step connected = run_.ftp().connectTo(ip_, port_, ftpUser());
    if (connected.ok())
        supportsTemplates_ = run_.ftp().supportsTemplates();
    return connected;
}

RemoteFolder::Step RemoteFolder::listRemote(const QString& path)
{
    auto listed = run_.ftp().list(path);
    if (listed.ok())
        remoteDirList_ = std::move(listed.value);
    else
        remoteDirList_.reset();
    return listed;
}

void RemoteFolder::disconnectAtEnd()
{
    if (!run_.ftp().connected() || run_.stopped())
        return; // after a stop the session closes when the worker has ended
    emit run_.progressChanged(tr("Disconnecting…"));
    run_.ftp().quit();
}

RemoteFolder::Step RemoteFolder::stepOf(CopyStep step)
{
    switch (step) {
    case CopyStep::Done:
        return Step::Done;
    case CopyStep::Stopped:
        return Step::Stopped;
    case CopyStep::Failed:
        break;
    }
    return Step::Failed;
}

const QList<CopyKind>& RemoteFolder::deviceKinds()
{
    static const QList<CopyKind> kinds{CopyKind::DeviceCopyUp,     CopyKind::DeviceCopyDown,
                                       CopyKind::DeviceMergedSwap, CopyKind::DeviceRefresh,
                                       CopyKind::DeviceBackup,     CopyKind::DeviceRestore};
    return kinds;
}

RemoteFolder::Step RemoteFolder::soundOnDevice(const QString& bundle, bool& sound)
{
    sound = false;
    const QTemporaryDir here;
    if (!here.isValid())
        return Step::Failed;
    const QString copy = here.filePath(kDatabaseFile);
    const Step s = run_.ftp().download(remoteJoin(bundle, kDatabaseFile), copy);
    if (s == Step::Stopped)
        return s;
    sound = s == Step::Done && CopyProof::databaseIsSound(copy);
    return Step::Done;
}

RemoteFolder::Step RemoteFolder::recoverDeviceLeftovers()
{
    // A working folder the server does not name is the root of the listing, as it always was.
    const FtpReply<QString> folder = run_.ftp().workingFolder();
    if (folder == Step::Stopped)
        return folder;
    remotePath_ = folder.value;

    // First what this computer's own cut-off runs recorded, on the side each copy was on.
    const CopyJournal journal;
    DeviceCopySide device(run_.ftp());
    if (BundleTransfer::settleThisComputer(journal, deviceKinds()) == CopyStep::Stopped ||
        BundleTransfer::settleAll(journal, deviceKinds(), [&](const CopyRecord& record) {
            return record.place == CopyPlace::Device ? &device : nullptr;
        }) == CopyStep::Stopped)
        return Step::Stopped;
    QSet<QString> recorded; // names whose record could not be settled yet: left for later
    for (const CopyRecord& record : journal.pending())
        if (record.place == CopyPlace::Device)
            recorded << record.staging << record.aside;

    Step s = listRemote(remotePath_);
    if (s != Step::Done)
        return s;
    // Then "_temp" folders no record of this computer speaks of (another computer's run, or an
    // older program's): nothing proves them by size, so a database is trusted only once its
    // file has been read back here and passed the quick check.
    const QList<RemoteDirEntry> entries = *remoteDirList_;
    bool changed = false;
    for (const RemoteDirEntry& aside : entries) {
        if (!aside.name.endsWith(kTemp) || !isSafeEntryName(aside.name))
            continue;
        const RemoteDirEntry original{aside.name.chopped(kTemp.size()), aside.type, {}};
        const QString remote = remoteJoin(remotePath_, original.name);
        const QString temp = remoteJoin(remotePath_, aside.name);
        if (!isDeviceDatabase(original) || recorded.contains(temp))
            continue;
        const bool present = std::any_of(entries.cbegin(), entries.cend(), [&](const auto& e) {
            return e.type == RemoteDirEntry::Folder && e.name == original.name;
        });
        bool liveSound = false;
        bool asideSound = false;
        if ((present && (s = soundOnDevice(remote, liveSound)) == Step::Stopped) ||
            (!liveSound && (s = soundOnDevice(temp, asideSound)) == Step::Stopped))
            return s;
        CopyStep step = CopyStep::Done;
        if (liveSound) {
            step = device.remove(temp);
        } else if (asideSound) {
            if ((step = device.remove(remote)) == CopyStep::Done)
                step = device.rename(temp, remote);
        } else {
            // Neither proven: only a folder without any database file is no copy to keep.
            QList<CopyFile> files;
            bool exists = false;
            step = device.files(temp, files, exists);
            const bool holdsDatabase = std::any_of(files.cbegin(), files.cend(), [](const auto& f) {
                return f.path == kDatabaseFile;
            });
            if (step == CopyStep::Done && exists && !holdsDatabase)
                step = device.remove(temp);
        }
        if (step == CopyStep::Stopped)
            return Step::Stopped;
        changed = true;
    }
    return changed ? listRemote(remotePath_) : Step::Done;
}
