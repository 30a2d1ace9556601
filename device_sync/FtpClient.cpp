/*
 * Runs each FTP command of the client on its own thread, one operation at a time, and hands its
 * result back to the main thread for the delegate. A public call wraps its exchange in a Work
 * closure for start(), which gives it the shared control connection and a StopSignal. The closure
 * returns an Outcome whose deliver callback is posted to the main thread and run by finish().
 * Connecting takes two operations: startConnect() opens the control connection and reads the
 * greeting, then startLogin() sends USER and PASS. The weak token alive_ is checked by every
 * posted callback, disconnect() and abort() stop the running operation, and quit() sends QUIT on
 * an operation of its own.
 */
#include "FtpClient.h"

#include "FtpListParser.h"
#include "MainThread.h"
#include "SecretStore.h"
#include "StopSignal.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace {

// The longest wire path each command accepts; pathCommand fails a longer one before sending
// anything.
constexpr std::size_t kMaxFolderPathLength = 250; // MKD, RMD, CWD
constexpr std::size_t kMaxEntryPathLength = 249;  // DELE, RNFR, RNTO
constexpr std::size_t kBlockSize = 8192;

// Paths and names go on the wire as UTF-8.
std::string wireText(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The companion tells its version in characters 22 to 24 of its greeting; 4.0 and later keep
// templates. A shorter greeting, or no number there, means an older companion.
bool greetingSupportsTemplates(const std::string& greeting)
{
    // Characters 22 to 24 are read as optional spaces, digits, then an optional point and more
    // digits: " 4." gives 4.0 and passes, "3.9" gives 3.9 and fails, "abc" reads no digit and
    // fails.
    if (greeting.size() < 25)
        return false;
    const std::string version = greeting.substr(22, 3);
    std::size_t at = 0;
    while (at < version.size() && version[at] == ' ')
        ++at;
    double value = 0;
    bool digits = false;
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

// A USER that does not get the 3xx answer asking for a password counts as Refused; overlong
// fields, a requested stop or a failed PASS count as Failed.
Login logIn(NetBuf* control, const std::string& user, const std::string& passwd,
            const StopSignal& stop)
{
    if (!control || user.size() > std::size_t(FtpClient::kMaxLoginFieldLength) ||
        passwd.size() > std::size_t(FtpClient::kMaxLoginFieldLength) || stop.requested())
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
    // A reply of 257 "/docs" gives /docs; with no closing quote the folder runs to the end of the
    // reply, and it is cut to kMaxReplyLength.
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

// A null control connection or a path longer than maxPath fails without sending anything.
bool pathCommand(NetBuf* control, const char* word, const std::string& path, std::size_t maxPath,
                 char expected, const StopSignal& stop)
{
    return control && path.size() <= maxPath &&
           control->sendCommand(std::string(word) + ' ' + path, expected, stop);
}

std::optional<QByteArray> readListing(NetBuf* control, const std::string& path,
                                      const StopSignal& stop)
{
    if (!pathCommand(control, "CWD", path, kMaxFolderPathLength, '2', stop))
        return std::nullopt;
    // The folder is entered first and listed without an argument: servers that split or glob
    // the argument of LIST list a name with a space or "[" as nothing at all.
    auto data = control->openData("LIST", 'A', NetBuf::Direction::Read, stop);
    if (!data)
        return std::nullopt;
    QByteArray listing;
    std::string line;
    NetBuf::ReadStatus status;
    do {
        // Line and Piece both carry text with more possibly to follow; any other status ends the
        // reading.
        status = data->readLine(line, NetBuf::kBufferSize, stop);
        listing.append(line.data(), qsizetype(line.size()));
    } while (status == NetBuf::ReadStatus::Line || status == NetBuf::ReadStatus::Piece);
    // A listing the server could not finish is no listing: entries would be missing from it.
    const bool closed = control->closeData(std::move(data), stop);
    if (status == NetBuf::ReadStatus::Failed || !closed)
        return std::nullopt;
    return listing;
}

// Writes all `size` bytes, retrying after EINTR and continuing after short writes; a write of zero
// bytes counts as failure, so the loop cannot spin.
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

// Retries only on EINTR and otherwise returns read()'s result: bytes read, 0 at end of file, or
// -1.
long readFile(int fd, char* block, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, block, size);
        if (n >= 0 || errno != EINTR)
            return long(n);
    }
}

// Moves one file in blocks between the local file and a data connection in image mode.
bool transfer(NetBuf* control, bool download, const std::string& remotePath,
              const QString& localPath, const StopSignal& stop)
{
    if (!control)
        return false;
    // The local file is opened first; for a download it is created or emptied at once, even if the
    // RETR then fails.
    const int flags = download ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ::open(QFile::encodeName(localPath).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The local error text stands as the connection's reply.
        control->setReply(NetBuf::systemErrorText(errno));
        return false;
    }
    bool moved = false;
    auto data =
        control->openData((download ? "RETR " : "STOR ") + remotePath, 'I',
                          download ? NetBuf::Direction::Read : NetBuf::Direction::Write, stop);
    if (data) {
        char block[kBlockSize];
        for (;;) {
            // A count of 0 ends the loop as a completed transfer, a negative one as a failed
            // transfer.
            const long n = download ? data->receive(block, sizeof block, stop)
                                    : readFile(fd, block, sizeof block);
            if (n <= 0) {
                moved = n == 0;
                break;
            }
            if (!download && !data->writeAll(block, std::size_t(n), stop))
                break;
            if (download && !writeFile(fd, block, std::size_t(n))) {
                NetBuf::diagnose("localfile write", errno);
                break;
            }
        }
        // The data connection is closed in every case, and the transfer counts only if the close
        // succeeds too.
        moved = control->closeData(std::move(data), stop) && moved;
    }
    // A failed close of a written file can mean data never reached the disk, so it fails a
    // download; for an upload's read-only file it is ignored.
    if (::close(fd) < 0 && download) {
        NetBuf::diagnose("localfile write", errno);
        moved = false;
    }
    return moved;
}

} // namespace

// Shared by the operation thread and the client: the stop lets the main thread end the work early,
// and `finished` is set before the result is posted, so operationRunning() can tell a spent thread
// from a busy one.
struct FtpClient::OperationState {
    StopSignal stop;
    std::atomic<bool> finished{false};
};

// A jthread joins on destruction, so resetting an Operation waits for its thread.
struct FtpClient::Operation {
    std::shared_ptr<OperationState> state;
    std::jthread thread;
};

// What an operation thread hands to the main thread.
struct FtpClient::Outcome {
    // `connect` marks the outcome of a connect, whose newConnection and supportsTemplates finish()
    // adopts before delivering.
    bool connect = false;
    std::shared_ptr<NetBuf> newConnection; // a connect's control connection
    bool supportsTemplates = false;
    std::function<void(FtpClient&)> deliver;
};

FtpClient::FtpClient(FtpClientDelegate* delegate) : delegate_(delegate) {}

FtpClient::~FtpClient()
{
    // Expiring alive_ first makes every callback already posted to the main thread do nothing.
    alive_.reset();
    // Both threads are asked to stop, so their exchanges can end early before the resets below
    // join them.
    for (auto* operation : {&operation_, &quitOperation_})
        if (*operation)
            (*operation)->state->stop.request();
    operation_.reset(); // joins
    quitOperation_.reset();
}

bool FtpClient::operationRunning() const
{
    // An operation whose thread has stored `finished` counts as done, though its result may still
    // be on its way to finish().
    return operation_ && !operation_->state->finished.load();
}

void FtpClient::releaseOperation()
{
    operation_.reset(); // the thread has finished or is about to: joining is short
}

void FtpClient::start(Work work, bool needsConnection)
{
    if (operationRunning()) {
        // Operations come one at a time; one that overlaps fails without touching the network.
        qWarning("FtpClient: an operation started while another one runs");
        failAtOnce(work);
        return;
    }
    // Joins a finished earlier thread before its slot is reused.
    releaseOperation();
    auto state = std::make_shared<OperationState>();
    // While a quit is under way, new operations get a null connection, as does a connect.
    std::shared_ptr<NetBuf> connection = needsConnection && !quitting_ ? connection_ : nullptr;
    // The thread holds only a weak token to the client, so its posted result is dropped once the
    // client is gone.
    std::weak_ptr<int> alive = alive_;
    auto operation = std::make_unique<Operation>();
    operation->state = state;
    try {
        operation->thread = std::jthread([this, state, connection, alive, work] {
            auto outcome = std::make_shared<Outcome>(work(connection.get(), state->stop));
            state->finished.store(true);
            MainThread::post([this, state, alive, outcome] {
                if (!alive.expired())
                    finish(state, *outcome);
            });
        });
    } catch (const std::system_error& error) {
        qWarning("FtpClient: no thread for the operation: %s", error.what());
        failAtOnce(work);
        return;
    }
    operation_ = std::move(operation);
}

void FtpClient::failAtOnce(const Work& work)
{
    // Every step fails before it touches the network when its stop is already requested.
    StopSignal stopped;
    stopped.request();
    // A null connection and a requested stop make the work fail without network traffic; its
    // deliver is posted rather than run, so the delegate never hears back inside the call that
    // started it.
    auto outcome = std::make_shared<Outcome>(work(nullptr, stopped));
    std::weak_ptr<int> alive = alive_;
    MainThread::post([this, alive, outcome] {
        // Unlike finish(), this path adopts no connection and drops the result while an abort is
        // pending.
        if (!alive.expired() && outcome->deliver && !abort_)
            outcome->deliver(*this);
    });
}

void FtpClient::finish(const std::shared_ptr<OperationState>& state, const Outcome& outcome)
{
    // Only the current operation's slot is released; the late result of an operation that was
    // already replaced leaves the new one alone.
    if (operation_ && operation_->state == state)
        releaseOperation();
    // A new control connection is adopted even under abort, so that quit() can close it.
    if (outcome.connect && outcome.newConnection) {
        connection_ = outcome.newConnection;
        supportsTemplates_ = outcome.supportsTemplates;
    }
    // After disconnect() or abort() nothing is delivered: a live connection is quit, which reports
    // the disconnect, and a connect that opened nothing reports the disconnect directly.
    if (abort_) {
        if (connection_)
            quit();
        else if (outcome.connect && delegate_)
            delegate_->ftpDidDisconnect();
        return;
    }
    if (outcome.deliver)
        outcome.deliver(*this);
}

// The delegate's flag callbacks take 1 for success and 0 for failure.
void FtpClient::report(void (FtpClientDelegate::*callback)(int), bool success)
{
    if (delegate_)
        (delegate_->*callback)(success ? 1 : 0);
}

void FtpClient::connectTo(const QString& ip, int port, const QString& user)
{
    startConnect(ip, port, user, std::nullopt);
}

void FtpClient::connectTo(const QString& ip, int port, const QString& user, const QString& passwd)
{
    startConnect(ip, port, user, passwd);
}

void FtpClient::startConnect(const QString& ip, int port, const QString& user,
                             const std::optional<QString>& passwd)
{
    if (!MainThread::isCurrent()) {
        // The sync run retries from its worker; the client's state lives on the main thread.
        std::weak_ptr<int> alive = alive_;
        MainThread::post([this, alive, ip, port, user, passwd] {
            if (!alive.expired())
                startConnect(ip, port, user, passwd);
        });
        return;
    }
    // The target and credentials are kept for the login step; an empty passwd means the stored
    // sync password is read then.
    ip_ = ip;
    port_ = port;
    name_ = user;
    passwd_ = passwd;
    start(
        [host = wireText(ip), port, timeouts = timeouts_](NetBuf*, const StopSignal& stop) {
            std::string greeting;
            Outcome outcome;
            outcome.connect = true;
            outcome.newConnection = NetBuf::openControl(host, port, timeouts, stop, &greeting);
            // An empty greeting from a failed open reads as no template support.
            outcome.supportsTemplates = greetingSupportsTemplates(greeting);
            // Success starts the login operation from the main thread; a failed open goes to
            // ftpErrorConnect.
            outcome.deliver = [connected = outcome.newConnection != nullptr](FtpClient& client) {
                if (connected)
                    client.startLogin();
                else if (client.delegate_)
                    client.delegate_->ftpErrorConnect();
            };
            return outcome;
        },
        false);
}

void FtpClient::startLogin()
{
    // The password is read only now and never written to any log.
    const QString passwd = passwd_ ? *passwd_ : SyncPassword::current();
    // The wire texts are built on the main thread and captured by value, so the thread touches no
    // client state.
    start([user = wireText(name_), passwd = wireText(passwd)](NetBuf* control,
                                                              const StopSignal& stop) {
        Outcome outcome;
        outcome.deliver = [login = logIn(control, user, passwd, stop)](FtpClient& client) {
            // Any failed login drops the control connection, so later commands get none.
            if (login != Login::Succeeded)
                client.connection_.reset();
            if (!client.delegate_)
                return;
            if (login == Login::Succeeded)
                client.delegate_->ftpDidConnect();
            else if (login == Login::Refused)
                client.delegate_->ftpConnectRefused();
            else
                client.delegate_->ftpErrorConnect();
        };
        return outcome;
    });
}

void FtpClient::getPwd()
{
    start([](NetBuf* control, const StopSignal& stop) {
        std::optional<QString> folder;
        // No folder is reported when the command fails or a stop was requested meanwhile.
        if (control && control->sendCommand("PWD", '2', stop) && !stop.requested())
            folder = quotedFolder(control->reply());
        Outcome outcome;
        outcome.deliver = [folder](FtpClient& client) {
            if (client.delegate_)
                client.delegate_->ftpPwd(folder);
        };
        return outcome;
    });
}

void FtpClient::listDir(const QString& path)
{
    start([path = wireText(path)](NetBuf* control, const StopSignal& stop) {
        Outcome outcome;
        // The listing is read on the operation thread; the delegate gets an empty optional when
        // any step failed.
        outcome.deliver = [listing = readListing(control, path, stop)](FtpClient& client) {
            if (client.delegate_)
                client.delegate_->ftpDirList(listing);
        };
        return outcome;
    });
}

// Runs `exchange` on the operation thread and reports its success through `callback`.
void FtpClient::startFlagged(void (FtpClientDelegate::*callback)(int),
                             std::function<bool(NetBuf*, const StopSignal&)> exchange)
{
    start([callback, exchange = std::move(exchange)](NetBuf* control, const StopSignal& stop) {
        Outcome outcome;
        outcome.deliver = [callback, success = exchange(control, stop)](FtpClient& client) {
            client.report(callback, success);
        };
        return outcome;
    });
}

void FtpClient::makeDirectoryName(const QString& name, const QString& atPath)
{
    startFlagged(
        &FtpClientDelegate::ftpDirMade,
        [path = wireText(atPath + QLatin1Char('/') + name)](NetBuf* c, const StopSignal& stop) {
            return pathCommand(c, "MKD", path, kMaxFolderPathLength, '2', stop);
        });
}

void FtpClient::removeDirectory(const QString& path)
{
    startFlagged(&FtpClientDelegate::ftpDirRemoved,
                 [path = wireText(path)](NetBuf* c, const StopSignal& stop) {
                     return pathCommand(c, "RMD", path, kMaxFolderPathLength, '2', stop);
                 });
}

void FtpClient::removeFile(const QString& path)
{
    startFlagged(&FtpClientDelegate::ftpFileRemoved,
                 [path = wireText(path)](NetBuf* c, const StopSignal& stop) {
                     return pathCommand(c, "DELE", path, kMaxEntryPathLength, '2', stop);
                 });
}

void FtpClient::renameDirectory(const QString& from, const QString& to)
{
    startFlagged(&FtpClientDelegate::ftpDirRenamed,
                 [from = wireText(from), to = wireText(to)](NetBuf* c, const StopSignal& stop) {
                     // RNFR must get the intermediate 3xx answer before RNTO is sent, and both
                     // paths must fit the shorter entry limit.
                     return pathCommand(c, "RNFR", from, kMaxEntryPathLength, '3', stop) &&
                            pathCommand(c, "RNTO", to, kMaxEntryPathLength, '2', stop);
                 });
}

void FtpClient::downloadRemoteFilePath(const QString& remotePath, const QString& saveToPath)
{
    startFlagged(&FtpClientDelegate::ftpFileGot,
                 [remote = wireText(remotePath), saveToPath](NetBuf* c, const StopSignal& stop) {
                     return transfer(c, true, remote, saveToPath, stop);
                 });
}

void FtpClient::uploadLocalFilePath(const QString& localPath, const QString& atPath)
{
    startFlagged(&FtpClientDelegate::ftpFileSent,
                 [localPath, remote = wireText(atPath)](NetBuf* c, const StopSignal& stop) {
                     return transfer(c, false, remote, localPath, stop);
                 });
}

void FtpClient::disconnect()
{
    // With no operation running the quit starts at once; otherwise the running one is stopped and
    // finish() quits once its result arrives.
    if (!operationRunning()) {
        quit();
        return;
    }
    abort_ = true;
    operation_->state->stop.request();
}

void FtpClient::abort()
{
    // Unlike disconnect(), does nothing when no operation is running.
    if (!operationRunning())
        return;
    abort_ = true;
    operation_->state->stop.request();
}

void FtpClient::quit()
{
    // Without a connection the disconnect is reported at once.
    if (!connection_) {
        if (delegate_)
            delegate_->ftpDidDisconnect();
        return;
    }
    if (quitting_)
        return; // the quit under way reports
    quitting_ = true;
    quitOperation_.reset();
    auto state = std::make_shared<OperationState>();
    std::weak_ptr<int> alive = alive_;
    quitOperation_ = std::make_unique<Operation>();
    quitOperation_->state = state;
    // The thread keeps its own reference to the connection, so clearing connection_ meanwhile does
    // not release it under the QUIT.
    quitOperation_->thread = std::jthread([this, state, alive, connection = connection_] {
        connection->sendCommand("QUIT", '2', state->stop); // the answer changes nothing
        state->finished.store(true);
        MainThread::post([this, alive, connection] {
            if (alive.expired())
                return;
            quitOperation_.reset();
            quitting_ = false;
            // connection_ is cleared only if no newer connection replaced it during the quit.
            if (connection_ == connection)
                connection_.reset();
            if (delegate_)
                delegate_->ftpDidDisconnect();
        });
    });
}

// The folder argument is unused; the result depends only on the listing text.
std::optional<QList<RemoteDirEntry>> FtpClient::parseList(const std::optional<QByteArray>& listing,
                                                          const QString&)
{
    return parseListing(listing);
}
