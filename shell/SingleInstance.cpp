#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <memory>

#include <unistd.h>

namespace {
constexpr int kTimeoutMs = 2000;
// A list of paths; anything larger is not a launch of ours.
constexpr qint64 kMaxMessageBytes = 1 << 20;
const QByteArray kAck = QByteArrayLiteral("ok");
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            receive(socket);
    });
}

void SingleInstance::receive(QLocalSocket* socket)
{
    // Whatever the files lead to (a modal window, a nested event loop) must not run inside the
    // socket's own signal: the sender's hang-up would free the socket under it. The message is
    // read whole here, acted on once the handler has returned, and the socket goes after that.
    auto taken = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::disconnected, this, [socket, taken] {
        if (!*taken)
            socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, taken] {
        if (*taken)
            return;
        if (socket->bytesAvailable() > kMaxMessageBytes) {
            *taken = true;
            socket->abort();
            socket->deleteLater();
            return;
        }
        QDataStream in(socket);
        in.startTransaction();
        QStringList paths;
        in >> paths;
        if (!in.commitTransaction())
            return; // wait for the rest
        *taken = true;
        socket->write(kAck);
        socket->flush();
        QMetaObject::invokeMethod(
            this,
            [this, socket, paths] {
                socket->disconnectFromServer();
                QPointer<QLocalSocket> done(socket);
                emit filesReceived(paths);
                if (done)
                    done->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/cardexo.socket");
    return QDir::tempPath() + QStringLiteral("/cardexo-%1.socket").arg(getuid());
}

bool SingleInstance::forwardToRunningInstance(const QStringList& paths)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // The answer says the running program has taken the files.
    while (socket.bytesAvailable() < kAck.size()) {
        if (!socket.waitForReadyRead(kTimeoutMs))
            return false;
    }
    return socket.read(kAck.size()) == kAck;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (server_->listen(path))
        return true;
    // A socket file left by a program that died answers no one: clear it and try again.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

#include "moc_SingleInstance.cpp"
