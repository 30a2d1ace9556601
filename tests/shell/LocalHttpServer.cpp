/*
 * Serves canned HTTP replies on the loopback interface so tests need no outside network. The
 * constructor listens on a port the system picks and sends each new connection to answer().
 * answer() keeps each socket's bytes in a dynamic property until the blank line that ends the
 * request head arrives. It then writes either a finite reply built from setReply's status and
 * body, or, once setEndlessReply has set a non-negative interval, a 200 head followed by a timer
 * that repeats the piece. Settings are read only when a request completes, so set them before the
 * client sends.
 */
#include "LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

LocalHttpServer::LocalHttpServer(QObject* parent) : QTcpServer(parent)
{
    // No port is given, so the system chooses a free one; url() reads it back through
    // serverPort().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, &LocalHttpServer::answer);
}

void LocalHttpServer::setReply(int status, const QByteArray& body)
{
    status_ = status;
    body_ = body;
}

void LocalHttpServer::setEndlessReply(const QByteArray& piece, int everyMs, Framing framing)
{
    endlessPiece_ = piece;
    endlessEveryMs_ = everyMs;
    framing_ = framing;
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void LocalHttpServer::answer()
{
    // One newConnection signal can stand for several waiting sockets, so all of them are taken
    // here.
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // The request ends with an empty line; GETs carry no body.
            const QByteArray request =
                socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            // Bytes arriving after the head are still stored, but the "answered" flag keeps a
            // socket from getting a second reply.
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            ++requests_;
            if (endlessEveryMs_ >= 0) {
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
                if (framing_ != Framing::Plain)
                    head += "Transfer-Encoding: chunked\r\n";
                socket->write(head + "\r\n");
                if (framing_ == Framing::OneEndlessChunk)
                    socket->write("40000000\r\n");
                // The socket is the timer's parent, so deleteLater on disconnect frees the timer
                // and stops the writes with it.
                auto* timer = new QTimer(socket);
                // With Chunks, each piece carries its own hex length line, so a 26-byte piece goes
                // out as "1a\r\n", the piece, then "\r\n".
                const QByteArray piece = framing_ == Framing::Chunks
                                             ? QByteArray::number(endlessPiece_.size(), 16) +
                                                   "\r\n" + endlessPiece_ + "\r\n"
                                             : endlessPiece_;
                connect(timer, &QTimer::timeout, socket, [socket, piece] {
                    // Only as fast as the client takes it.
                    if (socket->bytesToWrite() < 4 * 1024 * 1024)
                        socket->write(piece);
                });
                timer->start(endlessEveryMs_);
                return;
            }
            const QByteArray reason = status_ == 200 ? "OK" : "Error";
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason + "\r\n";
            reply +=
                "Content-Type: text/xml\r\nContent-Length: " + QByteArray::number(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }
}
