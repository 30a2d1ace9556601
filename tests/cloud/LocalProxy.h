#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// An HTTP proxy on 127.0.0.1 that is the origin of every address asked of it too: it notes each
// request line as it came (an absolute address, a CONNECT, or a request through that tunnel)
// and answers every request with 200 and one body. No outside network is reached.
class LocalProxy : public QTcpServer {
public:
    explicit LocalProxy(QByteArray body, QObject* parent = nullptr);

    // "http://127.0.0.1:PORT", as a *_proxy variable holds it.
    QByteArray address() const;
    QStringList requestLines() const { return lines_; }

private:
    void serve(QTcpSocket* socket);

    QByteArray body_;
    QStringList lines_;
};
