#pragma once

#include "FtpListingGatherer.h"
#include "FtpResult.h"
#include "NetBuf.h"
#include "RemoteDirEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class StopSignal;

// How much the client takes from the device before it ends the step with an error.
struct FtpLimits {
    qsizetype maxListingBytes = FtpListingGatherer::kMaxBytes;
    qsizetype maxListingLines = FtpListingGatherer::kMaxLines;
    // A whole listing, however slowly its bytes arrive.
    int maxListingMs = 120000;
    // A whole download or upload, however slowly its bytes move: this long, and a second more
    // for every `minTransferBytesPerSecond` of the file (of what has arrived, while a download's
    // size is not known).
    int maxTransferBaseMs = 120000;
    qint64 minTransferBytesPerSecond = 16 * 1024;
    // The room a download leaves free on this computer's disk.
    qint64 keepFreeBytes = qint64(64) << 20;
    // The bytes free on the file system of an open file; empty: as the system tells.
    std::function<qint64(int fd)> freeBytes;
};

// A blocking session with the companion device's FTP server (passive mode only), used by one
// thread, the sync run's worker. Every call returns when its step has ended: done, failed after
// the time-outs, or stopped at once when the session's stop is requested from another thread.
// A stopped session fails every later step without touching the network.
class FtpSession {
public:
    static constexpr int kMaxLoginFieldLength = 57;

    // `stop` outlives the session.
    explicit FtpSession(const StopSignal& stop, const FtpTimeouts& timeouts = {});
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects and logs in; without `passwd`, the sync password is read at login. A session
    // already connected is closed first. Refused: the server refused the user name.
    FtpResult connectTo(const QString& ip, int port, const QString& user,
                        const std::optional<QString>& passwd = std::nullopt);
    // The working folder between the quotes of the PWD reply; failed when it has none.
    FtpReply<QString> workingFolder();
    // The listing of `path` as the server sent it (lines ending in LF); failed when it was cut
    // off or refused.
    FtpReply<QByteArray> listing(const QString& path);
    // The listing of `path` as entries.
    FtpReply<QList<RemoteDirEntry>> list(const QString& path);
    FtpResult makeDirectory(const QString& name, const QString& atPath);
    FtpResult removeDirectory(const QString& path);
    FtpResult removeFile(const QString& path);
    // Moves files as well as folders.
    FtpResult rename(const QString& from, const QString& to);
    // Takes no more than the size the last listing of its folder gave (when one did), and no
    // more than the local disk has room for; either bound ends it with an error and no file.
    FtpResult download(const QString& remotePath, const QString& localPath);
    FtpResult upload(const QString& localPath, const QString& remotePath);
    // Sends QUIT (unless stopped) and closes the connection.
    void quit();

    void setLimits(FtpLimits limits) { limits_ = std::move(limits); }

    bool connected() const { return control_ != nullptr; }
    // Grows with every command that may change the device: a listing taken at one count still
    // holds while the count stays.
    quint64 changesMade() const { return changesMade_; }
    bool supportsTemplates() const { return supportsTemplates_; }

    // Turns a listing into entries; nothing for no listing or a cut-off one.
    static std::optional<QList<RemoteDirEntry>> parseList(const std::optional<QByteArray>& listing);

private:
    FtpResult result(bool ok) const;
    // Sizes listed at or below `path` no longer hold once it changed.
    void forgetSizes(const QString& path);

    const StopSignal& stop_;
    FtpTimeouts timeouts_;
    FtpLimits limits_;
    QHash<QString, qint64> listedSizes_; // by remote path, from the listings so far
    quint64 changesMade_ = 0;
    std::unique_ptr<NetBuf> control_;
    bool supportsTemplates_ = false;
};
