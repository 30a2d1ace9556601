/*
 * A local TCP server that acts as both proxy and origin. Each connection's incoming bytes are
 * gathered on the socket, and serve() works through every complete request in them. A CONNECT is
 * answered with 200 and the same socket then carries the tunnelled requests as plain HTTP; any
 * other request is logged and answered with the fixed body. A TLS handshake ends the connection.
 */
#include "LocalProxy.h"

#include <QTcpSocket>

LocalProxy::LocalProxy(QByteArray body, QObject* parent)
    : QTcpServer(parent), body_(std::move(body))
{
    // No port is given, so the system picks a free one, and callers check isListening().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            // Because the socket is the context of its connections, they disappear when it is
            // deleted.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QByteArray LocalProxy::address() const
{
    return "http://127.0.0.1:" + QByteArray::number(serverPort());
}

void LocalProxy::serve(QTcpSocket* socket)
{
    // The "pending" property holds the bytes left over from the previous read, since a request may
    // arrive in pieces.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    for (;;) {
        // A TLS handshake through the tunnel: this origin speaks plain HTTP only.
        if (pending.startsWith('\x16')) {
            socket->abort();
            return;
        }
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        // Waits for more data while the head is incomplete, and stops parsing once the head would
        // run past 64 KiB.
        if (headEnd < 0 || headEnd > 64 * 1024)
            break;
        const QByteArray head = pending.left(headEnd);
        const QByteArray requestLine = head.left(head.indexOf("\r\n"));
        if (requestLine.startsWith("CONNECT ")) {
            lines_.append(QString::fromLatin1(requestLine));
            // The extra 4 skips the blank line that ends the head.
            pending.remove(0, headEnd + 4);
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            continue;
        }
        qsizetype length = 0;
        // The match ignores case, a later Content-Length replaces an earlier one, and with none
        // the length is 0.
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.toLower().startsWith("content-length:"))
                length = header.mid(15).trimmed().toLongLong();
        }
        // The answer waits until the whole body is buffered, so it is never sent in the middle of
        // a request.
        if (pending.size() < headEnd + 4 + length)
            break;
        lines_.append(QString::fromLatin1(requestLine));
        pending.remove(0, headEnd + 4 + length);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
    }
    // Keeps the incomplete remainder for the next readyRead.
    socket->setProperty("pending", pending);
}
