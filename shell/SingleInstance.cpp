#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
constexpr int kTimeoutMs = 2000;
const QByteArray kAck = QByteArrayLiteral("ok");
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket);
                in.startTransaction();
                QStringList paths;
                in >> paths;
                if (!in.commitTransaction())
                    return; // wait for the rest
                socket->write(kAck);
                socket->flush();
                emit filesReceived(paths);
            });
        }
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
