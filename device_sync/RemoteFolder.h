#pragma once

#include "CopyJournal.h"
#include "CopySide.h"
#include "RemoteDirEntry.h"
#include "SyncRun.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// The other side of a run: the device's folder, reached through the run's FTP session on the
// worker thread, with the steps every run with the device shares (connect, list, put right what
// an interrupted run left, whole bundles up and down, folders removed). A sync with the
// cloud-drive sync folder keeps that folder's path and listing here too.
class RemoteFolder {
    Q_DECLARE_TR_FUNCTIONS(RemoteFolder)
public:
    using Step = SyncRun::Step;

    explicit RemoteFolder(SyncRun& run) : run_(run) {}

    // The FTP user: the computer's name, "Anonymous" when it has none.
    static QString ftpUser();
    static QString remoteJoin(const QString& folder, const QString& name);
    static bool isDeviceDatabase(const RemoteDirEntry& entry);
    static bool isTemplateFile(const QString& name);

    void setAddress(const QString& ip, int port)
    {
        ip_ = ip;
        port_ = port;
    }
    // The folder listed last, and its entries (nothing after a failed listing).
    const QString& path() const { return remotePath_; }
    void setPath(const QString& path) { remotePath_ = path; }
    const std::optional<QList<RemoteDirEntry>>& listing() const { return remoteDirList_; }
    void setListing(std::optional<QList<RemoteDirEntry>> entries)
    {
        remoteDirList_ = std::move(entries);
    }
    // The device keeps templates: known once connected.
    bool supportsTemplates() const { return supportsTemplates_; }

    // Worker thread.
    Step connectStep();
    // Lists a folder of the device into the listing (nothing on failure).
    Step listRemote(const QString& path);
    void disconnectAtEnd();
    // At the start of a run with the device: puts right what an interrupted one left, then
    // lists the device's folder (path and listing are set).
    Step recoverDeviceLeftovers();

    static Step stepOf(CopyStep step);
    // The kinds of copy a run with the device makes.
    static const QList<CopyKind>& deviceKinds();

private:
    // Whether the database file of the device's `bundle` reads back here and is sound.
    Step soundOnDevice(const QString& bundle, bool& sound);

    SyncRun& run_;
    QString ip_;
    int port_ = 0;
    bool supportsTemplates_ = false;
    // The worker's.
    QString remotePath_;
    std::optional<QList<RemoteDirEntry>> remoteDirList_;
};
