// FTP servers that answer as an attacker would: a passive reply naming another host, a greeting
// that never ends, a listing that arrives a byte at a time.
#include "FtpSession.h"
#include "NetBuf.h"
#include "StopSignal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

int listenOn(const char* host, int port = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ::inet_aton(host, &address.sin_addr);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Whether a connection waits on `fd` within `ms`.
bool pendingWithin(int fd, int ms)
{
    pollfd pending{fd, POLLIN, 0};
    return ::poll(&pending, 1, ms) == 1;
}

bool sendAll(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// A control connection on 127.0.0.1 served by a script on a thread of its own: `greet` sends
// the greeting (it may loop until the client goes), then each command line gets `answer`'s
// reply. The thread ends when the client closes or the server is destroyed.
class ScriptedServer {
public:
    using Greet = std::function<void(int fd, const std::atomic<bool>& done)>;
    using Answer = std::function<std::string(const std::string& command)>;

    ScriptedServer(Greet greet, Answer answer)
        : listener_(listenOn("127.0.0.1")), port_(portOf(listener_))
    {
        thread_ = std::thread([this, greet = std::move(greet), answer = std::move(answer)] {
            while (!done_ && !pendingWithin(listener_, 50)) {
            }
            if (done_)
                return;
            peer_ = ::accept(listener_, nullptr, nullptr);
            greet(peer_, done_);
            std::string pending;
            char buffer[512];
            while (!done_) {
                if (!pendingWithin(peer_, 50))
                    continue;
                const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                pending.append(buffer, std::size_t(n));
                std::size_t end;
                while ((end = pending.find("\r\n")) != std::string::npos) {
                    const std::string command = pending.substr(0, end);
                    pending.erase(0, end + 2);
                    sendAll(peer_, answer(command));
                }
            }
        });
    }
    ~ScriptedServer()
    {
        done_ = true;
        thread_.join();
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_;
    int port_;
    int peer_ = -1;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

void greetOnce(int fd, const std::atomic<bool>&)
{
    sendAll(fd, "220 ready\r\n");
}

std::string passiveReply(const char* host, int port)
{
    std::string h = host;
    for (char& c : h)
        if (c == '.')
            c = ',';
    return "227 Entering Passive Mode (" + h + ',' + std::to_string(port / 256) + ',' +
           std::to_string(port % 256) + ")\r\n";
}

// A server's answer to a client that logs in and moves data through `dataPort` on 127.0.0.1.
std::string loggedInAnswer(const std::string& command, int dataPort)
{
    if (command.rfind("USER", 0) == 0)
        return "331 password\r\n";
    if (command.rfind("PASS", 0) == 0)
        return "230 in\r\n";
    if (command.rfind("CWD", 0) == 0)
        return "250 there\r\n";
    if (command.rfind("PASV", 0) == 0)
        return passiveReply("127.0.0.1", dataPort);
    for (const char* transfer : {"LIST", "RETR", "STOR"})
        if (command.rfind(transfer, 0) == 0)
            return "150 here it comes\r\n";
    return "200 ok\r\n";
}

} // namespace

// The data connection goes to the host of the control connection, whatever host the passive
// reply names: a reply cannot send the client to another machine.
TEST(HostileFtp, aPassiveReplyNamingAnotherHostConnectsToTheControlHost)
{
    const int data = listenOn("127.0.0.1");
    ASSERT_GE(data, 0);
    const int dataPort = portOf(data);
    // Nothing listens at 127.0.0.2 on that port: going there fails at once.
    ScriptedServer server(greetOnce, [dataPort](const std::string& command) -> std::string {
        if (command.rfind("PASV", 0) == 0)
            return passiveReply("127.0.0.2", dataPort);
        if (command.rfind("LIST", 0) == 0)
            return "150 here it comes\r\n";
        return "200 ok\r\n";
    });
    StopSignal stop;
    std::string greeting;
    auto control = NetBuf::openControl("127.0.0.1", server.port(), {2000, 2000}, stop, &greeting);
    ASSERT_TRUE(control);
    auto opened = control->openData("LIST", 'A', NetBuf::Direction::Read, stop);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(pendingWithin(data, 2000));
    opened.reset();
    ::close(data);
}

// A greeting of line after line that never closes ends at the reply's time bound, not never.
TEST(HostileFtp, anEndlessMultiLineGreetingEndsWithinItsTimeBound)
{
    ScriptedServer server(
        [](int fd, const std::atomic<bool>& done) {
            sendAll(fd, "220-welcome\r\n");
            while (!done && sendAll(fd, "220-and more\r\n"))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [](const std::string&) { return std::string("200 ok\r\n"); });
    StopSignal stop;
    std::string greeting;
    FtpTimeouts timeouts{2000, 2000};
    timeouts.replyMs = 600;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(NetBuf::openControl("127.0.0.1", server.port(), timeouts, stop, &greeting));
    EXPECT_LT(clock.elapsed(), 10000);
}

// A listing that arrives a byte at a time, each byte well within the read time-out, ends at the
// listing's time bound with a reason.
TEST(HostileFtp, aListingThatDripsEndsWithinItsTimeBound)
{
    const int data = listenOn("127.0.0.1");
    ASSERT_GE(data, 0);
    const int dataPort = portOf(data);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        if (!pendingWithin(data, 5000))
            return;
        const int peer = ::accept(data, nullptr, nullptr);
        while (dripping && sendAll(peer, "-"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(peer);
    });
    ScriptedServer server(greetOnce, [dataPort](const std::string& command) {
        return loggedInAnswer(command, dataPort);
    });
    StopSignal stop;
    FtpSession session(stop, {2000, 2000});
    FtpLimits limits;
    limits.maxListingMs = 700;
    session.setLimits(limits);
    ASSERT_TRUE(session
                    .connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Mac"),
                               QStringLiteral("pw"))
                    .ok());
    QElapsedTimer clock;
    clock.start();
    const FtpReply<QByteArray> listed = session.listing(QStringLiteral("/"));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(listed.ok());
    EXPECT_TRUE(listed.error.contains(QStringLiteral("“/”"))) << listed.error.toStdString();
    dripping = false;
    dripper.join();
    ::close(data);
}

// A transfer whose peer moves a byte now and then, each well within the read and write
// time-outs, ends at the transfer's own time bound, and says so.
class DrippingTransferTest : public ::testing::TestWithParam<bool> {};

TEST_P(DrippingTransferTest, endsWithinItsTimeBoundSayingSo)
{
    const bool download = GetParam();
    const int data = listenOn("127.0.0.1");
    ASSERT_GE(data, 0);
    const int small = 4096;
    ::setsockopt(data, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const int dataPort = portOf(data);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        if (!pendingWithin(data, 5000))
            return;
        const int peer = ::accept(data, nullptr, nullptr);
        char byte = 0;
        QElapsedTimer dripped; // a client without the bound fails the test instead of hanging
        dripped.start();
        while (dripping && dripped.elapsed() < 15000 &&
               (download ? sendAll(peer, "-") : ::recv(peer, &byte, 1, 0) == 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(peer);
    });
    ScriptedServer server(greetOnce, [dataPort](const std::string& command) {
        return loggedInAnswer(command, dataPort);
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("database.db"));
    if (!download) {
        // More than the system's buffers take in at once.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(64 << 20));
    }
    StopSignal stop;
    FtpSession session(stop, {2000, 2000, 2000});
    FtpLimits limits;
    limits.maxTransferBaseMs = 700;
    limits.minTransferBytesPerSecond = qint64(1) << 40;
    session.setLimits(limits);
    ASSERT_TRUE(session
                    .connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Mac"),
                               QStringLiteral("pw"))
                    .ok());
    QElapsedTimer clock;
    clock.start();
    const FtpResult moved = download ? session.download(QStringLiteral("/db/database.db"), local)
                                     : session.upload(local, QStringLiteral("/db/database.db"));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(moved.ok());
    EXPECT_TRUE(moved.error.contains(QStringLiteral("longer than")) &&
                moved.error.contains(QStringLiteral("“database.db”")))
        << moved.error.toStdString();
    // A download cut off leaves no file; an upload leaves this computer's file as it was.
    EXPECT_EQ(QFileInfo::exists(local), !download);
    dripping = false;
    dripper.join();
    ::close(data);
}

INSTANTIATE_TEST_SUITE_P(HostileFtp, DrippingTransferTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "download" : "upload");
                         });
