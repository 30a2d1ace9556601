/*
 * Talks FTP over TCP sockets: a control connection sends commands and reads numbered replies, and
 * passive-mode data connections carry listings and files. Sockets connect without blocking so that
 * the connect time-out holds, and are then put back in blocking mode with read and write
 * time-outs. Each read and write still goes through MSG_DONTWAIT and poll, so a stop request or a
 * deadline can end the wait. A data connection points to its control connection, and its failure
 * text is written into the control's reply. The control opens a data connection with openData and
 * finishes it with closeData, which reads the transfer's final reply.
 */
#include "NetBuf.h"

#include <QScopeGuard>
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

// Steady clock, so deadlines measured from it do not move when the wall clock is set.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until `socket` is ready for `events`. False on time-out (ETIMEDOUT), on a stop
// request (ECANCELED) or when poll fails.
bool waitReady(int socket, short events, int timeoutMs, const StopSignal& stop)
{
    // The stop's descriptor is polled beside the socket so that a stop request wakes the wait at
    // once; without such a descriptor, the stop is only checked before the wait.
    pollfd fds[2] = {{socket, events, 0}, {stop.fd(), POLLIN, 0}};
    const nfds_t count = stop.fd() >= 0 ? 2 : 1;
    for (;;) {
        if (stop.requested()) {
            errno = ECANCELED;
            return false;
        }
        const int n = ::poll(fds, count, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // A readable stop descriptor wins over a ready socket: the step is cancelled even when
        // data has arrived.
        if (count == 2 && fds[1].revents != 0) {
            errno = ECANCELED;
            return false;
        }
        return true; // an error or hang-up shows in the call that follows
    }
}

// Reports the step, closes the half-made socket and returns the -1 that openSocket passes on, so
// each failure after socket() closes the descriptor.
int failSocket(int socket, const char* step, int error)
{
    NetBuf::diagnose(step, error);
    ::close(socket);
    return -1;
}

// A TCP socket connected to `address` within `connectMs`, in blocking mode with read and write
// time-outs of `ioMs`; -1 on failure.
int openSocket(const sockaddr_in& address, int connectMs, int ioMs, bool data,
               const StopSignal& stop)
{
    // SOCK_CLOEXEC keeps the descriptor out of any program this process starts.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        NetBuf::diagnose("socket", errno);
        return -1;
    }
    const int on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
        return failSocket(s, "setsockopt", errno);
    if (data) {
        const linger off{0, 0};
        if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off) < 0)
            return failSocket(s, "setsockopt", errno);
    }
    // Example: ioMs 1500 gives 1 s and 500000 µs. These kernel time-outs apply once O_NONBLOCK is
    // cleared below.
    const timeval tv{ioMs / 1000, (ioMs % 1000) * 1000};
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) < 0)
        return failSocket(s, "setsockopt timeout", errno);

    // Non-blocking only for the connect, so that it returns EINPROGRESS and the wait can use
    // connectMs and watch the stop.
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0)
        return failSocket(s, "connect", errno);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        if (errno != EINPROGRESS)
            return failSocket(s, "connect", errno);
        if (!waitReady(s, POLLOUT, connectMs, stop))
            return failSocket(s, "connect", errno);
        // Once the socket is writable, SO_ERROR tells whether the connection succeeded; a refusal
        // shows here, not in connect.
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
            return failSocket(s, "connect", errno);
        if (pending != 0)
            return failSocket(s, "connect", pending);
    }
    // Back to the original flags, so later calls block with the time-outs set above.
    if (::fcntl(s, F_SETFL, flags) < 0)
        return failSocket(s, "connect", errno);
    return s;
}

// Dotted-quad text is taken as it stands; any other host is looked up through getaddrinfo, IPv4
// only, and the first result is used. A port outside 1..65535 fails before any lookup.
bool resolve(const std::string& host, int port, sockaddr_in& address)
{
    if (port <= 0 || port > 65535)
        return false;
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_aton(host.c_str(), &address.sin_addr) != 0)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        qWarning("gethostbyname: %s", ::gai_strerror(rc));
        return false;
    }
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// Reads "(h1,h2,h3,h4,p1,p2)" of a PASV reply.
bool parsePassiveReply(const std::string& reply, sockaddr_in& address)
{
    // The six numbers must be separated by single commas with no spaces, and the closing
    // parenthesis is not checked.
    const auto open = reply.find('(');
    if (open == std::string::npos)
        return false;
    unsigned values[6];
    std::size_t at = open + 1;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (at >= reply.size() || reply[at] != ',')
                return false;
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        // At most three digits are taken, so the value stays below 1000 and cannot overflow before
        // the 255 check.
        while (at < reply.size() && at - start < 3 && reply[at] >= '0' && reply[at] <= '9')
            value = value * 10 + unsigned(reply[at++] - '0');
        if (at == start || value > 255)
            return false;
        values[i] = value;
    }
    address = {};
    address.sin_family = AF_INET;
    // h1 becomes the high byte, and htonl puts the host-order value in network order.
    address.sin_addr.s_addr =
        htonl((values[0] << 24) | (values[1] << 16) | (values[2] << 8) | values[3]);
    // Example: port bytes 19 and 137 give 19 * 256 + 137 = 5001.
    address.sin_port = htons(static_cast<uint16_t>(values[4] * 256 + values[5]));
    return true;
}

} // namespace

std::string NetBuf::systemErrorText(int error)
{
    return std::system_category().message(error);
}

void NetBuf::diagnose(const char* step, int error)
{
    qWarning("%s: %s", step, systemErrorText(error).c_str());
}

// Only buffered connections can use readLine; the buffer holds kBufferSize bytes.
NetBuf::NetBuf(int socket, Direction direction, bool buffered, NetBuf* control,
               const FtpTimeouts& timeouts)
    : socket_(socket), direction_(direction),
      buffer_(buffered ? std::make_unique<char[]>(kBufferSize) : nullptr), control_(control),
      timeouts_(timeouts)
{
}

NetBuf::~NetBuf()
{
    // A socket of -1 is never shut down or closed.
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
    }
}

void NetBuf::failed(const char* step, int error)
{
    diagnose(step, error);
    (control_ ? control_ : this)->reply_ = systemErrorText(error);
}

std::unique_ptr<NetBuf> NetBuf::openControl(const std::string& host, int port,
                                            const FtpTimeouts& timeouts, const StopSignal& stop,
                                            std::string* greeting)
{
    sockaddr_in address;
    // The stop is checked again after resolve because a name lookup can block for a while.
    if (stop.requested() || !resolve(host, port, address) || stop.requested())
        return nullptr;
    const int s = openSocket(address, timeouts.connectMs, timeouts.ioMs, false, stop);
    if (s < 0)
        return nullptr;
    std::unique_ptr<NetBuf> control(new NetBuf(s, Direction::Control, true, nullptr, timeouts));
    // When the greeting fails, the unique_ptr's destructor shuts down and closes the socket.
    if (stop.requested() || !control->readReply('2', stop, greeting))
        return nullptr;
    return control;
}

bool NetBuf::sendCommand(std::string_view command, char expected, const StopSignal& stop)
{
    // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would
    // stop before it.
    if (direction_ != Direction::Control || command.size() > kMaxCommandLength ||
        command.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    if (stop.requested())
        return false;
    std::string line(command);
    line += "\r\n";
    if (!writeAll(line.data(), line.size(), stop))
        return false;
    return readReply(expected, stop);
}

bool NetBuf::readReplyLine(std::string& line, bool& overlong, const StopSignal& stop)
{
    overlong = false;
    // Room for the longest accepted line with its CR LF, so that a longer one shows.
    ReadStatus status = readLine(line, kMaxReplyLength + 2, stop);
    if (status == ReadStatus::Failed || status == ReadStatus::End) {
        if (status == ReadStatus::End)
            reply_ = "Connection closed by the server";
        return false;
    }
    // A Line ends in its LF, which is dropped here; a Last has none and is kept whole.
    if (status == ReadStatus::Line)
        line.pop_back();
    if (status == ReadStatus::Piece) {
        // Skip the rest of an over-long line so that the next reply is read from its start.
        std::string rest;
        // Only a failure aborts the skip; if the stream ends while skipping, the cut line is still
        // returned, marked overlong.
        do
            status = readLine(rest, kBufferSize, stop);
        while (status == ReadStatus::Piece);
        if (status == ReadStatus::Failed)
            return false;
        overlong = true;
    }
    // A 256-character line fits into the 257 bytes once readLine has dropped its CR, so it arrives
    // as a whole Line and is cut here.
    if (line.size() > kMaxReplyLength) {
        overlong = true;
        line.resize(kMaxReplyLength);
    }
    return true;
}

void NetBuf::setDeadline(int ms)
{
    deadline_ = nowMs() + std::max(ms, 0);
    pastDeadline_ = false;
}

bool NetBuf::readReply(char expected, const StopSignal& stop, std::string* firstLine)
{
    // A server that sends line after line and never the closing one is cut off all the same.
    const qint64 outerDeadline = deadline_;
    // Example: an outer deadline 10 s away with replyMs 60000 keeps the outer one; with no outer
    // deadline (0), the reply deadline is used. The scope guard puts the outer one back on every
    // return.
    const qint64 replyDeadline = nowMs() + std::max(timeouts_.replyMs, 0);
    if (outerDeadline == 0 || replyDeadline < outerDeadline)
        deadline_ = replyDeadline;
    const auto restore = qScopeGuard([this, outerDeadline] { deadline_ = outerDeadline; });
    std::string line;
    bool overlong = false;
    if (!readReplyLine(line, overlong, stop))
        return false;
    if (firstLine)
        *firstLine = line;
    bool unreadable = overlong;
    // A multi-line reply starts like "150-" and ends at the first line that begins with the same
    // code and a blank, "150 ". The lines in between are read and dropped.
    if (line.size() >= 4 && line[3] == '-') {
        const std::string closing = line.substr(0, 3) + ' ';
        do {
            if (stop.requested() || !readReplyLine(line, overlong, stop))
                return false;
        } while (line.compare(0, 4, closing) != 0);
        unreadable = unreadable || overlong;
    }
    // A reply that did not fit is taken as an empty line: the command fails.
    reply_ = unreadable ? std::string() : line;
    return !reply_.empty() && reply_[0] == expected;
}

NetBuf::ReadStatus NetBuf::readLine(std::string& out, std::size_t maxLength, const StopSignal& stop)
{
    out.clear();
    // An unbuffered connection or a zero length fails at once.
    if (!buffer_ || maxLength == 0)
        return ReadStatus::Failed;
    for (;;) {
        if (put_ > get_) {
            // Takes at most what is left of maxLength and stops after the first LF in the buffered
            // bytes; the rest stays in the buffer for the next call.
            std::size_t take = std::min(put_ - get_, maxLength - out.size());
            const char* start = buffer_.get() + get_;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', take));
            if (feed)
                take = std::size_t(feed - start) + 1;
            out.append(start, take);
            get_ += take;
            if (feed) {
                // Only a CR directly before the LF is removed.
                if (out.size() >= 2 && out[out.size() - 2] == '\r')
                    out.erase(out.size() - 2, 1);
                return ReadStatus::Line;
            }
            if (out.size() >= maxLength)
                return ReadStatus::Piece;
        }
        // The buffer is empty, so the next receive refills it from its start.
        get_ = put_ = 0;
        const long n = receive(buffer_.get(), kBufferSize, stop);
        if (n < 0)
            return ReadStatus::Failed;
        // When the peer closes after a partial line, the line comes back as Last so that its bytes
        // are not lost.
        if (n == 0)
            return out.empty() ? ReadStatus::End : ReadStatus::Last;
        put_ = std::size_t(n);
    }
}

long NetBuf::receive(char* destination, std::size_t size, const StopSignal& stop)
{
    const char* step =
        direction_ == Direction::Control ? "Control socket read failed" : "perror net_read read";
    for (;;) {
        if (stop.requested()) {
            failed(step, ECANCELED);
            return -1;
        }
        // The wait is the per-read time-out, shortened to what is left of the deadline.
        int waitMs = timeouts_.ioMs;
        if (deadline_ != 0) {
            const qint64 left = deadline_ - nowMs();
            if (left <= 0) {
                pastDeadline_ = true;
                failed(step, ETIMEDOUT);
                return -1;
            }
            waitMs = int(std::min<qint64>(waitMs, left));
        }
        // MSG_DONTWAIT keeps recv from blocking on SO_RCVTIMEO, so the wait happens in waitReady,
        // where a stop request can end it.
        const ssize_t n = ::recv(socket_, destination, size, MSG_DONTWAIT);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitReady(socket_, POLLIN, waitMs, stop))
                continue;
            // The wait was cut short by the deadline, not by the silence the time-out allows.
            if (errno == ETIMEDOUT && waitMs < timeouts_.ioMs)
                continue;
        }
        failed(step, errno);
        return -1;
    }
}

bool NetBuf::writeAll(const char* data, std::size_t size, const StopSignal& stop)
{
    while (size > 0) {
        if (stop.requested()) {
            failed("write", ECANCELED);
            return false;
        }
        // MSG_NOSIGNAL: a peer that has gone away fails the write instead of raising SIGPIPE.
        const ssize_t n = ::send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failed("write", errno);
            return false;
        }
        // As in receive: the write time-out, shortened to what is left of the deadline; a
        // shortened wait that runs out loops back to fail here with ETIMEDOUT.
        int waitMs = timeouts_.ioMs;
        if (deadline_ != 0) {
            const qint64 left = deadline_ - nowMs();
            if (left <= 0) {
                pastDeadline_ = true;
                failed("write", ETIMEDOUT);
                return false;
            }
            waitMs = int(std::min<qint64>(waitMs, left));
        }
        if (!waitReady(socket_, POLLOUT, waitMs, stop)) {
            // The wait was cut short by the deadline, not by the silence the time-out allows.
            if (errno == ETIMEDOUT && waitMs < timeouts_.ioMs)
                continue;
            failed("write", errno);
            return false;
        }
    }
    return true;
}

std::unique_ptr<NetBuf> NetBuf::openData(std::string_view command, char type, Direction direction,
                                         const StopSignal& stop)
{
    // Only a control connection opens data connections, and only for Read or Write.
    if (direction_ != Direction::Control || direction == Direction::Control)
        return nullptr;
    if (!sendCommand(std::string("TYPE ") + type, '2', stop))
        return nullptr;
    if (command.size() > kMaxDataCommandLength || stop.requested())
        return nullptr;
    if (!sendCommand("PASV", '2', stop))
        return nullptr;
    sockaddr_in address;
    // The PASV reply's closing line is in reply_ after sendCommand.
    if (!parsePassiveReply(reply_, address) || stop.requested())
        return nullptr;
    // Only the port of the reply is taken: the data connection goes to the host this control
    // connection reached, so a reply naming another host cannot send the client there.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &peerLength) < 0 ||
        peer.sin_family != AF_INET) {
        failed("getpeername", errno);
        return nullptr;
    }
    address.sin_addr = peer.sin_addr;
    // The data connection's connect waits ioMs, not connectMs.
    const int s = openSocket(address, timeouts_.ioMs, timeouts_.ioMs, true, stop);
    if (s < 0)
        return nullptr;
    // Only ASCII ('A') transfers are buffered for readLine; binary ones go through receive and
    // writeAll directly. Passing this as the control makes the data connection's failures show in
    // this connection's reply.
    std::unique_ptr<NetBuf> data(new NetBuf(s, direction, type == 'A', this, timeouts_));
    // Without a "1" reply no transfer started, so no final reply is awaited on close.
    if (!sendCommand(command, '1', stop))
        return nullptr;
    return data;
}

bool NetBuf::closeData(std::unique_ptr<NetBuf> data, const StopSignal& stop)
{
    if (!data || data->control_ != this)
        return false;
    // The data socket is shut down and closed before the transfer's final reply is read.
    data.reset();
    return readReply('2', stop);
}
