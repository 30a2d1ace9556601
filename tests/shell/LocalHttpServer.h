#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

// A small HTTP server on 127.0.0.1 that answers every GET with one status and body, so that
// the version check reads a document without any outside network.
class LocalHttpServer : public QTcpServer {
public:
    explicit LocalHttpServer(QObject* parent = nullptr);

    void setReply(int status, const QByteArray& body);
    QUrl url(const QString& path) const;
    int requests() const { return requests_; }

private:
    void answer();

    int status_ = 200;
    QByteArray body_;
    int requests_ = 0;
};
