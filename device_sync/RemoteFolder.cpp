// Whole bundles between this computer and the device. Nothing half written ever stands under a
// bundle's final name on the device: copies are built under "<name>_temp" and renamed at the
// end, and a run's start puts right what an interrupted one left.
#include "RemoteFolder.h"

#include "FtpSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

namespace {

const QString kTemp = QStringLiteral("_temp");
const QString kDatabaseFile = QStringLiteral("database.db");
const QString kImages = QStringLiteral("images");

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

RemoteFolder::Step RemoteFolder::removeRemoteFolder(const QString& path)
{
    // Servers that remove only empty folders get the contents removed first.
    Step s = run_.ftp().removeDirectory(path);
    if (s != Step::Failed)
        return s;
    if ((s = listRemote(path)) != Step::Done)
        return s;
    const QList<RemoteDirEntry> entries = *remoteDirList_;
    for (const RemoteDirEntry& entry : entries) {
        if (!isSafeEntryName(entry.name))
            return Step::Failed;
        const QString inner = remoteJoin(path, entry.name);
        s = entry.type == RemoteDirEntry::Folder ? removeRemoteFolder(inner)
                                                 : run_.ftp().removeFile(inner);
        if (s != Step::Done)
            return s;
    }
    return run_.ftp().removeDirectory(path);
}

RemoteFolder::Step RemoteFolder::uploadBundle(const QString& localBundle,
                                              const QString& remoteFolder)
{
    // The database file goes last: a remote bundle that holds it has all its pictures.
    Step s = run_.ftp().makeDirectory(kImages, remoteFolder);
    const QFileInfoList pictures =
        QDir(localBundle + QLatin1Char('/') + kImages).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& picture : pictures) {
        if (s != Step::Done)
            break;
        s = run_.ftp().upload(picture.filePath(), remoteJoin(remoteFolder, kImages) +
                                                      QLatin1Char('/') + picture.fileName());
    }
    if (s == Step::Done)
        s = run_.ftp().upload(localBundle + QLatin1Char('/') + kDatabaseFile,
                              remoteJoin(remoteFolder, kDatabaseFile));
    return s;
}

RemoteFolder::Step RemoteFolder::makeRemoteTemp(const QString& name)
{
    // A copy left by an interrupted run must not block this one.
    const QString temp = remoteJoin(remotePath_, name + kTemp);
    if (removeRemoteFolder(temp) == Step::Stopped)
        return Step::Stopped;
    return run_.ftp().makeDirectory(name + kTemp, remotePath_);
}

RemoteFolder::Step RemoteFolder::holdsDatabase(const QString& folder, bool& holds)
{
    const Step s = listRemote(folder);
    holds = s == Step::Done &&
            std::any_of(remoteDirList_->cbegin(), remoteDirList_->cend(), [](const auto& e) {
                return e.type == RemoteDirEntry::RegularFile && e.name == kDatabaseFile;
            });
    return s;
}

RemoteFolder::Step RemoteFolder::recoverDeviceLeftovers()
{
    // A working folder the server does not name is the root of the listing, as it always was.
    const FtpReply<QString> folder = run_.ftp().workingFolder();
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
            s = run_.ftp().rename(temp, remote);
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

RemoteFolder::Step RemoteFolder::downloadBundle(const QString& remoteFolder,
                                                const QString& localFolder)
{
    const QString localImages = localFolder + QLatin1Char('/') + kImages;
    if (!QDir().mkdir(localImages))
        return Step::Failed;
    Step s = run_.ftp().download(remoteJoin(remoteFolder, kDatabaseFile),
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
        s = run_.ftp().download(remoteImages + QLatin1Char('/') + picture.name, *target);
        if (s != Step::Done)
            return s;
    }
    return Step::Done;
}
