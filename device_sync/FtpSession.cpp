/*
 * Runs one blocking FTP control connection, held in `control_`, and turns each step's outcome into
 * an FtpResult through result(), which gives the reason for a failed step. connectTo has to
 * succeed first: without a connection, path commands and transfers return false and result()
 * reports "Not connected." Listings enter the folder, then read LIST through a bounded
 * FtpListingGatherer, and the file sizes they report are kept in `listedSizes_` under keys
 * normalised by sizeKey. download reads those sizes to bound what it accepts. Every step that may
 * change the device first calls forgetSizes, which drops the affected sizes and raises
 * `changesMade_`.
 */
#include "FtpSession.h"

#include "FtpListParser.h"
#include "SecretStore.h"
#include "StopSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// Bounds, in bytes of the UTF-8 path, for the commands named; a longer path fails before anything
// is sent, with "The path is too long." as the reply.
constexpr std::size_t kMaxFolderPathLength = 250; // MKD, RMD, CWD
constexpr std::size_t kMaxEntryPathLength = 249;  // DELE, RNFR, RNTO
constexpr std::size_t kBlockSize = 8192;

// Paths, names and passwords go on the wire as UTF-8 bytes.
std::string wireText(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The companion tells its version in characters 22 to 24 of its greeting; 4.0 and later keep
// templates. A shorter greeting, or no number there, means an older companion.
bool greetingSupportsTemplates(const std::string& greeting)
{
    // Characters 22 to 24 need a greeting of at least 25 characters.
    if (greeting.size() < 25)
        return false;
    const std::string version = greeting.substr(22, 3);
    std::size_t at = 0;
    while (at < version.size() && version[at] == ' ')
        ++at;
    double value = 0;
    bool digits = false;
    // `digits` is set in the increment, so it turns true only once a digit has been consumed.
    // Examples: "4.0" gives 4.0, "10." gives 10, " 3." gives 3 (false), and "   " gives no digits
    // (false).
    for (; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at, digits = true)
        value = value * 10 + (version[at] - '0');
    if (at < version.size() && version[at] == '.') {
        double scale = 0.1;
        for (++at; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at) {
            value += (version[at] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    return digits && value >= 4.0;
}

enum class Login { Succeeded, Refused, Failed };

// An oversized field, or a stop already requested, fails the login before anything is sent. USER
// must draw a 3xx reply asking for the password; any other outcome of USER counts as Refused. PASS
// must draw a 2xx reply.
Login logIn(NetBuf* control, const std::string& user, const std::string& passwd,
            const StopSignal& stop)
{
    if (!control || user.size() > std::size_t(FtpSession::kMaxLoginFieldLength) ||
        passwd.size() > std::size_t(FtpSession::kMaxLoginFieldLength) || stop.requested())
        return Login::Failed;
    if (!control->sendCommand("USER " + user, '3', stop))
        return Login::Refused;
    if (stop.requested() || !control->sendCommand("PASS " + passwd, '2', stop))
        return Login::Failed;
    return Login::Succeeded;
}

// The folder between the first double quote of a PWD reply and the next one (or the end).
std::optional<QString> quotedFolder(const std::string& reply)
{
    // Example: the reply `257 "/DCIM" is current` gives "/DCIM", and an unclosed quote takes the
    // rest of the line.
    const auto open = reply.find('"');
    if (open == std::string::npos)
        return std::nullopt;
    const auto close = reply.find('"', open + 1);
    std::string folder =
        reply.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (folder.size() > NetBuf::kMaxReplyLength)
        folder.resize(NetBuf::kMaxReplyLength);
    return QString::fromUtf8(folder.data(), qsizetype(folder.size()));
}

// The reply is set to the length error, so result() reports it like a server's refusal.
bool pathCommand(NetBuf* control, const char* word, const std::string& path, std::size_t maxPath,
                 char expected, const StopSignal& stop)
{
    if (!control)
        return false;
    if (path.size() > maxPath) {
        control->setReply("The path is too long.");
        return false;
    }
    return control->sendCommand(std::string(word) + ' ' + path, expected, stop);
}

// Reads the whole listing of `path`, or nothing. If the byte or line bound is reached, the
// deadline passes, a read fails or the data connection closes badly, the reply is set to the
// reason (or keeps it) and the result is empty.
std::optional<QByteArray> readListing(NetBuf* control, const std::string& path,
                                      const FtpLimits& limits, const StopSignal& stop)
{
    if (!pathCommand(control, "CWD", path, kMaxFolderPathLength, '2', stop))
        return std::nullopt;
    // The folder is entered first and listed without an argument: servers that split or glob
    // the argument of LIST list a name with a space or "[" as nothing at all.
    auto data = control->openData("LIST", 'A', NetBuf::Direction::Read, stop);
    if (!data)
        return std::nullopt;
    data->setDeadline(limits.maxListingMs);
    // The gatherer receives every piece read, including the one read by the last call, and the
    // loop stops at the first bound or at any read status other than Line or Piece.
    FtpListingGatherer gathered(limits.maxListingBytes, limits.maxListingLines);
    std::string line;
    NetBuf::ReadStatus status;
    do {
        status = data->readLine(line, NetBuf::kBufferSize, stop);
    } while (gathered.add(line) == FtpListingGatherer::Gathering &&
             (status == NetBuf::ReadStatus::Line || status == NetBuf::ReadStatus::Piece));
    // Taken before closeData, which takes ownership of the data connection.
    const bool pastDeadline = data->pastDeadline();
    // A listing the server could not finish is no listing: entries would be missing from it.
    const bool closed = control->closeData(std::move(data), stop);
    // Reasons are chosen in order: a bound that was reached, then the deadline, then any other
    // failure. With the default 120000 ms, the deadline message reads "120 seconds".
    if (gathered.status() != FtpListingGatherer::Gathering) {
        control->setReply(
            gathered.refusalText(QString::fromUtf8(path.data(), qsizetype(path.size())))
                .toStdString());
        return std::nullopt;
    }
    if (status == NetBuf::ReadStatus::Failed && pastDeadline) {
        control->setReply(QCoreApplication::translate(
                              "FtpSession", "The device took longer than %n seconds to list “%1”.",
                              nullptr, limits.maxListingMs / 1000)
                              .arg(QString::fromUtf8(path.data(), qsizetype(path.size())))
                              .toStdString());
        return std::nullopt;
    }
    if (status == NetBuf::ReadStatus::Failed || !closed)
        return std::nullopt;
    return gathered.take();
}

// Retries writes interrupted by a signal and continues after partial writes. A write that returns
// zero counts as a failure, so the loop cannot spin.
bool writeFile(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The byte count read, 0 at end of file, or -1 on an error other than EINTR.
long readFile(int fd, char* block, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, block, size);
        if (n >= 0 || errno != EINTR)
            return long(n);
    }
}

// Blocks available to an unprivileged user times the fragment size. The result is -1 when the
// system cannot tell, and transfer then sets no disk bound.
qint64 systemFreeBytes(int fd)
{
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}

// The time a transfer of `bytes` may take in all.
qint64 transferTimeMs(const FtpLimits& limits, qint64 bytes)
{
    // The rate is at least 1, so the division cannot be by zero. A negative size, which marks an
    // unknown one, counts as 0. Example with the defaults: 10485760 bytes / 16384 = 640, so 120000
    // + 640000 = 760000 ms. The division comes before the multiplication by 1000, so 16383 bytes
    // add nothing. The result is capped because setDeadline takes an int.
    const qint64 rate = std::max<qint64>(limits.minTransferBytesPerSecond, 1);
    return std::min<qint64>(limits.maxTransferBaseMs + std::max<qint64>(bytes, 0) / rate * 1000,
                            std::numeric_limits<int>::max());
}

// Moves one file in blocks between the local file and a data connection in image mode. A
// download takes at most `listedSize` bytes (when the listing gave one) and what the disk has
// room for.
bool transfer(NetBuf* control, bool download, const std::string& remotePath,
              const QString& localPath, const FtpLimits& limits, qint64 listedSize,
              const StopSignal& stop)
{
    if (!control)
        return false;
    // A download creates or truncates the local file before any check; an upload only reads it.
    const int flags = download ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const QByteArray localName = QFile::encodeName(localPath);
    const int fd = ::open(localName.constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        control->setReply(NetBuf::systemErrorText(errno));
        return false;
    }
    const QString name =
        QFileInfo(QString::fromUtf8(remotePath.data(), qsizetype(remotePath.size()))).fileName();
    std::string bound; // why the download was cut off
    // Without a known free size, the disk sets no bound.
    qint64 room = std::numeric_limits<qint64>::max();
    if (download) {
        const qint64 free = limits.freeBytes ? limits.freeBytes(fd) : systemFreeBytes(fd);
        if (free >= 0)
            room = std::max<qint64>(free - limits.keepFreeBytes, 0);
        if (listedSize > room)
            bound = QCoreApplication::translate("FtpSession",
                                                "This computer's disk has no room for “%1” (%2).")
                        .arg(name, sizeText(listedSize))
                        .toStdString();
    }
    bool moved = false;
    std::unique_ptr<NetBuf> data;
    if (bound.empty())
        data =
            control->openData((download ? "RETR " : "STOR ") + remotePath, 'I',
                              download ? NetBuf::Direction::Read : NetBuf::Direction::Write, stop);
    if (data) {
        char block[kBlockSize];
        qint64 received = 0;
        // A peer that moves a byte now and then passes every read's time-out: the whole transfer
        // has a time of its own, from the size when it is known, else from what has arrived.
        struct stat local {};
        // For a download the time comes from the listed size (-1 when no listing gave one); for an
        // upload it comes from the local file's size.
        const qint64 known =
            download ? listedSize : (::fstat(fd, &local) == 0 ? qint64(local.st_size) : -1);
        QElapsedTimer clock;
        clock.start();
        data->setDeadline(int(transferTimeMs(limits, known)));
        for (;;) {
            const long n = download ? data->receive(block, sizeof block, stop)
                                    : readFile(fd, block, sizeof block);
            // A count of 0 means the end was reached cleanly; a negative count means a read
            // failed.
            if (n <= 0) {
                moved = n == 0;
                break;
            }
            if (!download && !data->writeAll(block, std::size_t(n), stop))
                break;
            if (download) {
                received += n;
                // With no known size, the remaining time is recomputed from what has arrived minus
                // the time spent, so the deadline grows as bytes come in.
                if (known < 0)
                    data->setDeadline(int(
                        std::max<qint64>(transferTimeMs(limits, received) - clock.elapsed(), 0)));
                // Checked before the block is written, so bytes past either bound never reach the
                // file.
                const bool pastListing = listedSize >= 0 && received > listedSize;
                if (pastListing || received > room) {
                    const char* text =
                        pastListing ? "The device sent more of “%1” than the %2 its listing gave."
                                    : "This computer's disk has no more room for “%1” after %2.";
                    bound = QCoreApplication::translate("FtpSession", text)
                                .arg(name, sizeText(pastListing ? listedSize : room))
                                .toStdString();
                    break;
                }
            }
            if (download && !writeFile(fd, block, std::size_t(n))) {
                NetBuf::diagnose("localfile write", errno);
                break;
            }
        }
        // The deadline is named only when no bound already explains the failure.
        if (!moved && bound.empty() && data->pastDeadline()) {
            const qint64 allowed = transferTimeMs(limits, known >= 0 ? known : received);
            const char* text = download ? "The device took longer than %n seconds to send “%1”."
                                        : "The device took longer than %n seconds to take “%1”.";
            bound = QCoreApplication::translate("FtpSession", text, nullptr, int(allowed / 1000))
                        .arg(name)
                        .toStdString();
        }
        // A transfer counts as done only if the data ended cleanly and the server confirmed it on
        // closing.
        moved = control->closeData(std::move(data), stop) && moved;
    }
    // A failed close of a download means the written data may not be on disk; a failed close of an
    // upload's file is ignored.
    if (::close(fd) < 0 && download) {
        NetBuf::diagnose("localfile write", errno);
        moved = false;
    }
    if (!bound.empty()) {
        // What arrived is not the file; nothing of it is kept.
        if (download)
            ::unlink(localName.constData());
        control->setReply(bound);
        return false;
    }
    return moved;
}

// The key of a remote path among the listed sizes: no doubled or trailing slashes.
QString sizeKey(const QString& path)
{
    // Example: "/DCIM//100/" becomes "/DCIM/100", while "/" stays "/".
    QString key = path;
    while (key.contains(QLatin1String("//")))
        key.replace(QLatin1String("//"), QLatin1String("/"));
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

} // namespace

FtpSession::FtpSession(const StopSignal& stop, const FtpTimeouts& timeouts)
    : stop_(stop), timeouts_(timeouts)
{
}

FtpSession::~FtpSession() = default;

// A requested stop outranks any reply text. Otherwise the error is the control connection's last
// reply: a server line, a system error or a bound's text.
FtpResult FtpSession::result(bool ok) const
{
    if (ok)
        return {};
    if (stop_.requested())
        return {FtpResult::Stopped, QStringLiteral("Stopped.")};
    if (!control_)
        return {FtpResult::Failed, QStringLiteral("Not connected.")};
    return {FtpResult::Failed, QString::fromStdString(control_->reply())};
}

FtpResult FtpSession::connectTo(const QString& ip, int port, const QString& user,
                                const std::optional<QString>& passwd)
{
    // Any earlier connection is closed before the new one is opened.
    control_.reset();
    ++changesMade_; // another connection: what was listed before may have changed
    std::string greeting;
    control_ = NetBuf::openControl(wireText(ip), port, timeouts_, stop_, &greeting);
    if (!control_) {
        if (stop_.requested())
            return {FtpResult::Stopped, QStringLiteral("Stopped.")};
        return {FtpResult::Failed,
                QStringLiteral("No FTP server answered at %1:%2.").arg(ip).arg(port)};
    }
    supportsTemplates_ = greetingSupportsTemplates(greeting);
    // The password is read only now and never written to any log.
    const Login login = logIn(control_.get(), wireText(user),
                              wireText(passwd ? *passwd : SyncPassword::current()), stop_);
    if (login == Login::Succeeded)
        return {};
    FtpResult failure = result(false);
    // A stop during login stays Stopped instead of Refused.
    if (login == Login::Refused && failure.status != FtpResult::Stopped)
        failure.status = FtpResult::Refused;
    // A failed login leaves no connection, so connected() is false afterwards.
    control_.reset();
    return failure;
}

FtpReply<QString> FtpSession::workingFolder()
{
    FtpReply<QString> reply;
    std::optional<QString> folder;
    // The folder is read only after a 2xx reply to PWD. A reply without a quote gives a failure
    // that carries the PWD reply as its error.
    if (control_ && control_->sendCommand("PWD", '2', stop_) && !stop_.requested())
        folder = quotedFolder(control_->reply());
    static_cast<FtpResult&>(reply) = result(folder.has_value());
    reply.value = folder.value_or(QString());
    return reply;
}

FtpReply<QByteArray> FtpSession::listing(const QString& path)
{
    FtpReply<QByteArray> reply;
    const std::optional<QByteArray> listed =
        readListing(control_.get(), wireText(path), limits_, stop_);
    static_cast<FtpResult&>(reply) = result(listed.has_value());
    QHash<QString, qint64> sizes;
    // The sizes that parseListing reports are stored as folder/name, overwriting earlier values.
    // Sizes of names missing from this listing stay until forgetSizes drops them.
    if (listed && parseListing(listed, &sizes)) {
        const QString folder = sizeKey(path);
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            listedSizes_.insert(sizeKey(folder + QLatin1Char('/') + it.key()), it.value());
    }
    reply.value = listed.value_or(QByteArray());
    return reply;
}

FtpReply<QList<RemoteDirEntry>> FtpSession::list(const QString& path)
{
    FtpReply<QList<RemoteDirEntry>> reply;
    const FtpReply<QByteArray> listed = listing(path);
    static_cast<FtpResult&>(reply) = listed;
    if (!listed.ok())
        return reply;
    // A listing received but not parsed fails with its own text in place of the server's result.
    if (const auto entries = parseListing(listed.value))
        reply.value = *entries;
    else
        reply = {{FtpResult::Failed, QStringLiteral("The listing could not be read.")}, {}};
    return reply;
}

void FtpSession::forgetSizes(const QString& path)
{
    ++changesMade_;
    const QString key = sizeKey(path);
    // Example: forgetting "/DCIM/100" drops "/DCIM/100" and "/DCIM/100/a.jpg" but keeps
    // "/DCIM/1000". Forgetting "/" drops every size.
    const QString below = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    listedSizes_.removeIf([&](const QHash<QString, qint64>::iterator& it) {
        return it.key() == key || it.key().startsWith(below);
    });
}

FtpResult FtpSession::makeDirectory(const QString& name, const QString& atPath)
{
    // Sizes are forgotten before the command is sent, so they are forgotten even when the command
    // fails.
    forgetSizes(atPath + QLatin1Char('/') + name);
    return result(pathCommand(control_.get(), "MKD", wireText(atPath + QLatin1Char('/') + name),
                              kMaxFolderPathLength, '2', stop_));
}

FtpResult FtpSession::removeDirectory(const QString& path)
{
    forgetSizes(path);
    return result(
        pathCommand(control_.get(), "RMD", wireText(path), kMaxFolderPathLength, '2', stop_));
}

FtpResult FtpSession::removeFile(const QString& path)
{
    forgetSizes(path);
    return result(
        pathCommand(control_.get(), "DELE", wireText(path), kMaxEntryPathLength, '2', stop_));
}

FtpResult FtpSession::rename(const QString& from, const QString& to)
{
    forgetSizes(from);
    forgetSizes(to);
    // RNTO is sent only after RNFR drew its 3xx reply.
    return result(
        pathCommand(control_.get(), "RNFR", wireText(from), kMaxEntryPathLength, '3', stop_) &&
        pathCommand(control_.get(), "RNTO", wireText(to), kMaxEntryPathLength, '2', stop_));
}

FtpResult FtpSession::download(const QString& remotePath, const QString& localPath)
{
    // -1 when no listing gave this path's size; then only the disk room bounds the download. The
    // remote side does not change, so no sizes are forgotten.
    return result(transfer(control_.get(), true, wireText(remotePath), localPath, limits_,
                           listedSizes_.value(sizeKey(remotePath), -1), stop_));
}

FtpResult FtpSession::upload(const QString& localPath, const QString& remotePath)
{
    forgetSizes(remotePath);
    // An upload has no size bound; its time comes from the local file's size.
    return result(
        transfer(control_.get(), false, wireText(remotePath), localPath, limits_, -1, stop_));
}

void FtpSession::quit()
{
    if (control_ && !stop_.requested())
        control_->sendCommand("QUIT", '2', stop_); // the answer changes nothing
    control_.reset();
}

std::optional<QList<RemoteDirEntry>> FtpSession::parseList(const std::optional<QByteArray>& listing)
{
    return parseListing(listing);
}
