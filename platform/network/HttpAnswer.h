#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads an HTTP/1.x answer (status line, headers, body) from a byte source, bounded in every
// part a server controls: line length, number and total size of the headers, interim answers,
// trailers and chunk framing. Free of sockets, so that any source can feed it.
namespace HttpAnswer {

constexpr qint64 kLineLimit = 64 * 1024;  // a status line, header, chunk-size line or trailer
constexpr qint64 kHeadLimit = 256 * 1024; // all the header lines of one answer, or its trailers
constexpr int kHeaderLines = 200;         // header lines of one answer, or trailer lines
constexpr int kInterimAnswers = 8;        // 1xx answers before the real one

// Up to `max` bytes into `data`: the count, 0 at an orderly end of the stream, -1 on an error,
// with `error` set.
using Source = std::function<qint64(char* data, qint64 max, QString& error)>;
// Takes body bytes; false stops the reading (the sink sets the stream's error if it wants one).
using Sink = std::function<bool(const char* data, qint64 count)>;

// The answer's bytes: large reads go straight from the source into the caller's buffer; a
// small look-ahead serves the status line, the headers and the chunk sizes.
class Stream {
public:
    explicit Stream(Source source) : source_(std::move(source)) {}

    // Up to `max` bytes: 0 at the end of the stream, -1 on an error (see `error`).
    qint64 read(char* data, qint64 max);
    // The next line without its line end; false at the end of the stream or past the limit.
    bool readLine(QByteArray& line);

    QString error() const { return error_; }
    void setError(const QString& error) { error_ = error; }
    // Something of the answer arrived.
    bool receivedAny() const { return receivedAny_; }
    // Nothing arrived beyond what was read.
    bool drained() const { return pending_.isEmpty(); }

private:
    qint64 receive(char* data, qint64 max);

    Source source_;
    QByteArray pending_;
    QString error_;
    bool receivedAny_ = false;
};

struct Head {
    int status = 0;
    QString reason;
    qint64 length = -1; // -1: none given
    bool chunked = false;
    bool keepAlive = false; // the server keeps the connection open after this answer
};

// The status line and headers of the final answer, after any interim (1xx) ones.
bool readHead(Stream& stream, Head& head);
// The body as the head frames it: by its length, in chunks, or up to an orderly close.
bool readBody(Stream& stream, const Head& head, const Sink& sink);

} // namespace HttpAnswer
