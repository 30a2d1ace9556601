#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Local stream sockets on the event loop, without Qt's network library: the start of the program
// needs them (the single-instance handoff, the test probe) before anything else of the network
// is wanted. Unix domain sockets, and a listener on the loopback address for a browser's answer.

// One accepted connection. Reads arrive into `received()` with `readyRead`; writes are queued
// and go out as the socket takes them. `disconnected` comes once, when the peer hangs up or the
// connection fails; the object is then idle and may be deleted.
class LocalConnection : public QObject {
    Q_OBJECT
public:
    // Takes the descriptor (made non-blocking here).
    explicit LocalConnection(int descriptor, QObject* parent = nullptr);
    ~LocalConnection() override;

    int descriptor() const { return fd_; }
    // What has arrived and was not taken yet.
    QByteArray& received() { return in_; }
    void write(const QByteArray& data);
    // Ends the connection at once; what is queued is dropped.
    void abort();
    // Ends the connection once the queued bytes have gone out.
    void closeWhenWritten();

signals:
    void readyRead();
    void disconnected();

private:
    void readAvailable();
    void flush();
    void hangUp();

    int fd_ = -1;
    QSocketNotifier* reading_ = nullptr;
    QSocketNotifier* writing_ = nullptr;
    QByteArray in_;
    QByteArray out_;
    bool closeAfterWrite_ = false;
};

// Listens at a path or on the loopback address; each connection comes with `connected`, and the
// receiver owns it.
class LocalListener : public QObject {
    Q_OBJECT
public:
    explicit LocalListener(QObject* parent = nullptr) : QObject(parent) {}
    ~LocalListener() override;

    // Listens at `path`, the socket open to this account only; false (with errno set) when the
    // path is taken or cannot be made.
    bool listen(const QString& path);
    // Listens on 127.0.0.1 at a port the system picks (`port()`), so that nothing on the network
    // can connect; false (with errno set) when no socket can be made.
    bool listenOnLoopback();
    quint16 port() const { return port_; }
    // Stops taking connections.
    void close();

signals:
    void connected(LocalConnection* connection);

private:
    void accept();
    void watch(int fd);

    int fd_ = -1;
    QString path_;
    quint16 port_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};

namespace LocalSocket {
// A connection to the socket at `path` (non-blocking: use the calls below), or -1.
int connectTo(const QString& path);
// The account on the other end; -1 when the system does not tell.
long peerUid(int descriptor);
// Writes all of `data` within `timeoutMs`.
bool writeAll(int descriptor, const QByteArray& data, int timeoutMs);
// Reads exactly `size` bytes within `timeoutMs` (fewer when the peer hangs up or time runs out).
QByteArray readExactly(int descriptor, qsizetype size, int timeoutMs);
// Whether someone answers at `path`.
bool answers(const QString& path);
} // namespace LocalSocket
