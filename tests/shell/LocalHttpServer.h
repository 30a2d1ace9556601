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
    // How an endless body is sent: up to the close, as chunks of `piece`, or as one chunk that
    // says it holds a gigabyte and never ends.
    enum class Framing { Plain, Chunks, OneEndlessChunk };
    // Answers 200 with a body that never ends: `piece` sent again and again, every `everyMs`
    // milliseconds (0: as fast as the connection takes it).
    void setEndlessReply(const QByteArray& piece, int everyMs, Framing framing = Framing::Plain);
    QUrl url(const QString& path) const;
    int requests() const { return requests_; }

private:
    void answer();

    int status_ = 200;
    QByteArray body_;
    QByteArray endlessPiece_;
    int endlessEveryMs_ = -1; // -1: the reply has an end
    Framing framing_ = Framing::Plain;
    int requests_ = 0;
};
