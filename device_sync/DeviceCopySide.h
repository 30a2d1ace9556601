#pragma once

#include "CopySide.h"
#include "FtpResult.h"
#include "RemoteDirEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class FtpSession;

// The device's side of a copy, over the run's FTP session on the worker thread. A copy there is
// proven by the sizes its listing gives. Every command that changes the device is one fault
// point of the tests, as a file operation on this computer is.
class DeviceCopySide : public CopySide {
public:
    explicit DeviceCopySide(FtpSession& ftp) : ftp_(ftp) {}

    bool isLocal() const override { return false; }
    CopyStep files(const QString& path, QList<CopyFile>& files, bool& exists) override;
    CopyStep exists(const QString& path, bool& exists) override;
    CopyStep makeFolder(const QString& path) override;
    CopyStep rename(const QString& from, const QString& to) override;
    CopyStep remove(const QString& path) override;
    CopyStep put(const QString& localFile, const QString& path) override;
    CopyStep get(const QString& path, const QString& localFile) override;

private:
    // The listing of the folder `path`; one taken since the last change to the device serves
    // again, so that looking up several names of one folder costs one listing.
    FtpReply<QList<RemoteDirEntry>> list(const QString& path);
    // The entry of `path` in its folder's listing; none when nothing is there.
    CopyStep entryOf(const QString& path, std::optional<RemoteDirEntry>& entry);
    CopyStep listFolder(const QString& path, const QString& prefix, int depth,
                        QList<CopyFile>& files);
    CopyStep removeFolder(const QString& path, int depth);

    FtpSession& ftp_;
    QHash<QString, QList<RemoteDirEntry>> listings_;
    quint64 listedAt_ = 0; // the session's count of changes when listings_ were taken
};
