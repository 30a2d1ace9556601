/*
 * Runs Unix-domain and loopback TCP sockets on the Qt event loop. LocalListener binds a socket,
 * then watch() makes it non-blocking and puts a read notifier on it, whose activation runs
 * accept(); accept() emits one new LocalConnection for each pending peer. LocalConnection fills
 * its inbound buffer in readAvailable() when data is ready and drains its outbound queue in
 * flush(). The write notifier is switched on only while the kernel refuses bytes. hangUp() and
 * close() set the descriptor to -1, which later calls check, and the LocalSocket functions poll a
 * descriptor against their own deadline.
 */
#include "LocalSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The buffer grows by this much before each read, so a larger burst takes several turns of the
// read loop.
constexpr qsizetype kReadPiece = 64 * 1024;

// The memset leaves sun_path zero-filled, and that supplies the terminating zero; a name too long
// to leave room for it, or an empty name, fails with ENAMETOOLONG.
bool addressFor(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Waits until `descriptor` is ready for `events` or the time left of `timer` runs out.
bool waitFor(int descriptor, short events, const QElapsedTimer& timer, int timeoutMs)
{
    for (;;) {
        // The time left comes from the caller's timer, so repeated waits in one writeAll or
        // readExactly share one deadline rather than each getting timeoutMs.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        // A signal that interrupts poll causes a retry with the time that remains; a timeout or
        // any other error gives up.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

// The write notifier starts disabled because an idle socket is usually writable, and if left on it
// would fire every loop turn with nothing queued.
LocalConnection::LocalConnection(int descriptor, QObject* parent) : QObject(parent), fd_(descriptor)
{
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    reading_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    writing_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
    writing_->setEnabled(false);
    connect(reading_, &QSocketNotifier::activated, this, &LocalConnection::readAvailable);
    connect(writing_, &QSocketNotifier::activated, this, &LocalConnection::flush);
}

LocalConnection::~LocalConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Drains the socket until it would block, so one activation takes everything pending and emits
// readyRead once for the whole batch. For example, with 100 KB pending it reads 64 KB, then 36 KB,
// then gets EAGAIN.
void LocalConnection::readAvailable()
{
    bool ended = false;
    bool got = false;
    for (;;) {
        const qsizetype before = in_.size();
        in_.resize(before + kReadPiece);
        const ssize_t n = ::read(fd_, in_.data() + before, size_t(kReadPiece));
        // Shrinks the buffer back to what was really read; on an error n is -1, so the buffer
        // returns to its size before the attempt.
        in_.resize(before + qMax<qsizetype>(n, 0));
        if (n > 0) {
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the peer closed, and any error other than would-block is a failure; in
        // both cases the connection hangs up.
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // readyRead comes before disconnected, so receivers see a closing peer's last bytes. fd_ is
    // checked again because a receiver may have aborted during readyRead.
    if (got)
        emit readyRead();
    if (ended && fd_ >= 0)
        hangUp();
}

void LocalConnection::write(const QByteArray& data)
{
    // Writes to an ended connection are dropped.
    if (fd_ < 0)
        return;
    out_ += data;
    flush();
}

// MSG_NOSIGNAL makes a vanished peer return an error, which hangs up, instead of raising SIGPIPE.
void LocalConnection::flush()
{
    while (fd_ >= 0 && !out_.isEmpty()) {
        const ssize_t n = ::send(fd_, out_.constData(), size_t(out_.size()), MSG_NOSIGNAL);
        if (n > 0) {
            out_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel's buffer is full; the write notifier calls flush again once room appears.
            writing_->setEnabled(true);
            return;
        }
        hangUp();
        return;
    }
    if (fd_ < 0)
        return;
    // The queue is empty here, so the write notifier goes quiet, and a pending closeWhenWritten
    // ends the connection now.
    writing_->setEnabled(false);
    if (closeAfterWrite_)
        hangUp();
}

void LocalConnection::abort()
{
    // The queue is cleared first so nothing queued goes out.
    out_.clear();
    if (fd_ >= 0)
        hangUp();
}

void LocalConnection::closeWhenWritten()
{
    closeAfterWrite_ = true;
    // With nothing queued, this closes at once.
    flush();
}

void LocalConnection::hangUp()
{
    // Both notifiers stop before the close so neither fires on the released descriptor number.
    // disconnected is emitted last, so receivers already see fd_ as -1.
    reading_->setEnabled(false);
    writing_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    emit disconnected();
}

LocalListener::~LocalListener()
{
    // Closing here also removes the socket file of a path listener.
    close();
}

void LocalListener::close()
{
    if (fd_ < 0)
        return;
    // It may be closed from its own notifier's signal.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    // Removing the socket file lets a later listen at the same path bind again; a loopback
    // listener has no path.
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}

void LocalListener::watch(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LocalListener::accept);
}

bool LocalListener::listenOnLoopback()
{
    // Refuses while already listening.
    if (fd_ >= 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port asks the system for a free one, which getsockname then reads back into
    // port_.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved across close, which may change it, so callers see why bind, listen or
        // getsockname failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    port_ = ntohs(address.sin_port);
    watch(fd);
    return true;
}

bool LocalListener::listen(const QString& path)
{
    sockaddr_un address;
    if (fd_ >= 0 || !addressFor(path, address))
        return false;
    const int fd = newSocket();
    if (fd < 0)
        return false;
    // The socket is made closed to others, so that no one connects before it is.
    const mode_t mask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // The path is kept only after success, so close() unlinks only a file this listener made.
    path_ = path;
    watch(fd);
    return true;
}

void LocalListener::accept()
{
    // Takes every pending connection in one activation; the loop ends on EAGAIN or any other
    // error.
    for (;;) {
        if (fd_ < 0) // closed by a receiver
            return;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Created without a parent.
        emit connected(new LocalConnection(fd));
    }
}

namespace LocalSocket {

int connectTo(const QString& path)
{
    sockaddr_un address;
    if (!addressFor(path, address))
        return -1;
    // Non-blocking, so that a listener that takes no one in fails the connection at once.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int result;
    // Retries a connect interrupted by a signal.
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long peerUid(int descriptor)
{
    // SO_PEERCRED reports the process at the other end of a Unix socket; a bad descriptor or
    // failure gives -1.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return long(credentials.uid);
}

bool writeAll(int descriptor, const QByteArray& data, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_DONTWAIT keeps each send non-blocking whatever the descriptor's mode; on
        // would-block, waitFor sleeps on POLLOUT until the shared deadline.
        const ssize_t n = ::send(descriptor, data.constData() + done, size_t(data.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(descriptor, POLLOUT, timer, timeoutMs))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

QByteArray readExactly(int descriptor, qsizetype size, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray data(size, Qt::Uninitialized);
    qsizetype done = 0;
    // A wait comes before each receive, so a slow peer has until the deadline.
    while (done < size && waitFor(descriptor, POLLIN, timer, timeoutMs)) {
        const ssize_t n = ::recv(descriptor, data.data() + done, size_t(size - done), MSG_DONTWAIT);
        if (n > 0)
            done += n;
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    // A shortfall is cut off here, so callers compare the returned size with the one asked for.
    data.truncate(done);
    return data;
}

bool answers(const QString& path)
{
    // A successful connect is taken as an answer; nothing is sent.
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace LocalSocket

#include "moc_LocalSocket.cpp"
