#include "SingleInstance.h"

#include "LocalSocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kTimeoutMs = 2000;
// A list of paths; anything larger is not a launch of ours.
constexpr qint64 kMaxMessageBytes = 1 << 20;
const QByteArray kAck = QByteArrayLiteral("ok");

QString singleInstanceText(const char* text)
{
    return QCoreApplication::translate("SingleInstance", text);
}

enum class Message { Partial, Whole, Refused };

// The paths of a launch's message. Its count is checked before anything is kept: every path takes
// at least its four-byte length, so a count the largest message cannot hold is no launch of ours.
Message readPaths(const QByteArray& bytes, QStringList& paths)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return Message::Partial;
    if (count > quint32((kMaxMessageBytes - sizeof count) / sizeof count))
        return Message::Refused;
    paths.clear();
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        in >> path;
        if (in.status() == QDataStream::ReadCorruptData)
            return Message::Refused;
        if (in.status() != QDataStream::Ok)
            return Message::Partial;
        paths.append(path);
    }
    return Message::Whole;
}

// A folder (not a link to one) of this account that no one else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool peerIsThisAccount(int socket)
{
    return LocalSocket::peerUid(socket) == long(::getuid());
}

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What stands at `path`: nothing, a file of this account, or one of another.
enum class SocketFile { Absent, Ours, Foreign };

SocketFile socketFileAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return SocketFile::Absent;
    return st.st_uid == ::getuid() ? SocketFile::Ours : SocketFile::Foreign;
}

QString foreignSocketText(const QString& path)
{
    return singleInstanceText(
               "“%1” belongs to another account, so files cannot be handed to a window already "
               "open. This window runs on its own.")
        .arg(path);
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new LocalListener(this))
{
    connect(server_, &LocalListener::connected, this, [this](LocalConnection* socket) {
        socket->setParent(this);
        // Only a launch of this account may hand files over.
        if (!peerIsThisAccount(socket->descriptor())) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        receive(socket);
    });
}

void SingleInstance::receive(LocalConnection* socket)
{
    // Whatever the files lead to (a modal window, a nested event loop) must not run inside the
    // socket's own signal: the sender's hang-up would free the socket under it. The message is
    // read whole here, acted on once the handler has returned, and the socket goes after that.
    auto taken = std::make_shared<bool>(false);
    connect(socket, &LocalConnection::disconnected, this, [socket, taken] {
        if (!*taken)
            socket->deleteLater();
    });
    connect(socket, &LocalConnection::readyRead, this, [this, socket, taken] {
        if (*taken)
            return;
        QStringList paths;
        const Message message = socket->received().size() > kMaxMessageBytes
                                    ? Message::Refused
                                    : readPaths(socket->received(), paths);
        if (message == Message::Refused) {
            *taken = true;
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (message == Message::Partial)
            return; // wait for the rest
        *taken = true;
        socket->write(kAck);
        QMetaObject::invokeMethod(
            this,
            [this, socket, paths] {
                socket->closeWhenWritten();
                QPointer<LocalConnection> done(socket);
                emit filesReceived(paths);
                if (done)
                    done->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(QString* problem)
{
    // The runtime folder counts only as the system makes it: this account's, closed to others.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime + QStringLiteral("/cardexo.socket");
    // Else a folder of this account's own in the shared temporary folder, as Qt's own runtime
    // fallback makes: another account may have made it first, or made it a link.
    const QString folder = QDir::tempPath() + QStringLiteral("/cardexo-%1").arg(::getuid());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (problem)
            *problem = foreignSocketText(folder);
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        if (problem)
            *problem = foreignSocketText(folder);
        return {};
    }
    return folder + QStringLiteral("/cardexo.socket");
}

bool SingleInstance::forwardToRunningInstance(const QStringList& paths, QString* problem)
{
    QString why;
    const QString path = socketPath(&why);
    if (path.isEmpty() || socketFileAt(path) == SocketFile::Foreign) {
        if (problem)
            *problem = why.isEmpty() ? foreignSocketText(path) : why;
        return false;
    }
    const Descriptor socket{LocalSocket::connectTo(path)};
    if (socket.fd < 0)
        return false;
    // The paths a person opens go to no one but this account's own program.
    if (!peerIsThisAccount(socket.fd)) {
        if (problem)
            *problem = foreignSocketText(path);
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    if (!LocalSocket::writeAll(socket.fd, message, kTimeoutMs))
        return false;
    // The answer says the running program has taken the files.
    return LocalSocket::readExactly(socket.fd, kAck.size(), kTimeoutMs) == kAck;
}

bool SingleInstance::listen(QString* problem)
{
    QString why;
    const QString path = socketPath(&why);
    if (path.isEmpty()) {
        if (problem)
            *problem = why;
        return false;
    }
    if (socketFileAt(path) == SocketFile::Foreign) {
        if (problem)
            *problem = foreignSocketText(path);
        return false;
    }
    if (server_->listen(path))
        return true;
    // A socket file left by a program that died answers no one: clear it and try again.
    if (errno != EADDRINUSE || LocalSocket::answers(path))
        return false;
    QFile::remove(path);
    return server_->listen(path);
}

#include "moc_SingleInstance.cpp"
