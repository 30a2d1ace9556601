// The reply reader of the FTP control connection, fed by a server on the loopback address that
// sends the input (greeting and replies) and closes.
#include "FuzzCheck.h"
#include "NetBuf.h"
#include "StopSignal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// One listening socket for the whole run.
struct Listener {
    int socket = -1;
    int port = 0;
    Listener()
    {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        FUZZ_CHECK(socket >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        FUZZ_CHECK(::listen(socket, 4) == 0);
        socklen_t length = sizeof address;
        FUZZ_CHECK(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port = ntohs(address.sin_port);
    }
};

void serve(int listener, const std::uint8_t* data, std::size_t size)
{
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0)
        return;
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Listener listener;
    std::thread server(serve, listener.socket, data, size);
    {
        StopSignal stop;
        std::string greeting;
        const FtpTimeouts timeouts{2000, 2000};
        auto control = NetBuf::openControl("127.0.0.1", listener.port, timeouts, stop, &greeting);
        // Further replies, whatever each answers, up to the server's close.
        for (int reply = 0; control && reply < 16; ++reply)
            (void)control->readReply('2', stop);
    }
    server.join();
    return 0;
}
