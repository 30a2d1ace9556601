/*
 * Reads an HTTP/1.x answer from a byte source. Stream wraps the source function and keeps the
 * bytes read beyond a line end in pending_, so lines and body bytes come out in order. readHead()
 * reads the status line and headers, skipping 1xx interim answers, and notes the length, the
 * chunking and whether the connection may stay open. readBody() then passes the body to the sink
 * by Content-Length, up to the close, or chunk by chunk. Failures are recorded on the stream as
 * text and reported by returning false, and the k* limits bound how much a server can make it
 * buffer or loop. readHead() must come before readBody() on the same stream.
 */
#include "HttpAnswer.h"

#include <QList>

#include <cstring>

namespace HttpAnswer {

namespace {

// Allocated once for each body and reused for every read.
constexpr qint64 kPiece = 1024 * 1024; // one read into the sink

const QString kCutShort = QStringLiteral("the connection closed before the whole body arrived");

// Header or trailer lines up to the empty one, within the count and size limits; `visit` sees
// each line.
bool readFields(Stream& stream, const QString& what,
                const std::function<bool(const QByteArray& line)>& visit)
{
    QByteArray line;
    qint64 total = 0;
    for (int count = 0;; ++count) {
        if (!stream.readLine(line))
            return false;
        if (line.isEmpty())
            return true;
        // Adds 2 for the CRLF that readLine() strips: "Host: a" counts 9.
        total += line.size() + 2;
        // Checked before the visit, so at most kHeaderLines lines are accepted.
        if (count >= kHeaderLines || total > kHeadLimit) {
            stream.setError(QStringLiteral("the server sent too many %1").arg(what));
            return false;
        }
        // A visitor that refuses has set its own error.
        if (!visit(line))
            return false;
    }
}

// Copies `count` bytes of the stream (or all of it up to the close for -1) into the sink.
bool copy(Stream& stream, qint64 count, QByteArray& piece, const Sink& sink)
{
    while (count != 0) {
        // With 1.5 MiB to go, this reads at most 1 MiB and then at most 0.5 MiB; a negative count
        // always asks for a full piece.
        const qint64 want = count < 0 ? piece.size() : qMin<qint64>(count, piece.size());
        const qint64 got = stream.read(piece.data(), want);
        if (got < 0)
            return false;
        // Zero bytes means the peer closed; that ends a body read up to the close, but cuts short
        // a counted one.
        if (got == 0) {
            if (count < 0)
                return true;
            stream.setError(kCutShort);
            return false;
        }
        // A refusal from the sink ends the copy; no error is set here.
        if (!sink(piece.constData(), got))
            return false;
        // A negative count is never lowered, so that loop ends only at the close or on a failure.
        if (count > 0)
            count -= got;
    }
    return true;
}

} // namespace

qint64 Stream::receive(char* data, qint64 max)
{
    QString error;
    const qint64 count = source_(data, max, error);
    // Set once any byte arrives; nothing here clears it.
    if (count > 0)
        receivedAny_ = true;
    else if (count < 0)
        error_ = error.isEmpty() ? QStringLiteral("the connection failed") : error;
    return count;
}

qint64 Stream::read(char* data, qint64 max)
{
    // Bytes that readLine() took past a line end come first, so the start of the body that arrived
    // with the headers is not lost.
    if (pending_.isEmpty())
        return receive(data, max);
    // May return less than `max` even when the source has more; copy() loops.
    const qint64 count = qMin<qint64>(max, pending_.size());
    memcpy(data, pending_.constData(), size_t(count));
    pending_.remove(0, count);
    return count;
}

bool Stream::readLine(QByteArray& line)
{
    for (qsizetype searched = 0;;) {
        // The search resumes where the last one ended, so each byte is scanned once.
        const qsizetype end = pending_.indexOf('\n', searched);
        if (end >= 0) {
            line = pending_.left(end);
            // Both CRLF and a bare LF end a line.
            if (line.endsWith('\r'))
                line.chop(1);
            pending_.remove(0, end + 1);
            return true;
        }
        searched = pending_.size();
        // Checked only when no line end was found; each round appends up to 16 KiB, so pending_
        // can pass kLineLimit by less than that.
        if (pending_.size() > kLineLimit) {
            error_ = QStringLiteral("the server sent an overlong line");
            return false;
        }
        char more[16 * 1024];
        const qint64 count = receive(more, sizeof more);
        // Zero is a close; a negative count already set its error in receive().
        if (count <= 0) {
            if (count == 0)
                error_ = QStringLiteral("the connection closed in the middle of the headers");
            return false;
        }
        pending_.append(more, count);
    }
}

bool readHead(Stream& stream, Head& head)
{
    QByteArray line;
    // A 1xx interim answer is followed by the real one.
    for (int interim = 0;; ++interim) {
        // Up to kInterimAnswers 1xx answers are skipped; one more fails.
        if (interim > kInterimAnswers) {
            stream.setError(QStringLiteral("the server sent too many interim answers"));
            return false;
        }
        if (!stream.readLine(line))
            return false;
        // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK".
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.")) {
            stream.setError(QStringLiteral("the server's answer is not HTTP/1.x"));
            return false;
        }
        // Cleared so that fields of an interim answer do not carry over to the real one.
        head = {};
        // A status that is not a number becomes 0 and is taken as the final answer.
        head.status = parts[1].toInt();
        // HTTP/1.1 keeps the connection open by default; 1.0 only with a keep-alive option.
        head.keepAlive = parts[0] == "HTTP/1.1";
        // Skips the version, the status and two spaces: "HTTP/1.1 404 Not Found" gives "Not
        // Found"; without a reason it is empty.
        head.reason = QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2));
        const bool fieldsRead =
            readFields(stream, QStringLiteral("headers"), [&](const QByteArray& field) {
                const qsizetype colon = field.indexOf(':');
                // A line without a name before a colon is ignored, not rejected.
                if (colon <= 0)
                    return true;
                // Names compare lower-cased and trimmed; with repeated fields, the last one wins.
                const QByteArray name = field.left(colon).trimmed().toLower();
                const QByteArray value = field.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    bool ok = false;
                    head.length = value.toLongLong(&ok);
                    // "abc" and "-5" are both rejected.
                    if (!ok || head.length < 0) {
                        stream.setError(
                            QStringLiteral("the server sent a malformed Content-Length"));
                        return false;
                    }
                } else if (name == "connection") {
                    const QByteArray options = value.toLower();
                    // 1.0 with "keep-alive" gives true, 1.1 with "close" gives false, and 1.1 with
                    // other options stays true.
                    head.keepAlive = options.contains("keep-alive") ||
                                     (head.keepAlive && !options.contains("close"));
                } else if (name == "transfer-encoding") {
                    // Any mention of "chunked" among the codings selects chunked reading.
                    head.chunked = value.toLower().contains("chunked");
                }
                return true;
            });
        if (!fieldsRead)
            return false;
        // 1xx answers loop to read the next answer; every other status ends the head.
        if (head.status < 100 || head.status >= 200)
            return true;
    }
}

bool readBody(Stream& stream, const Head& head, const Sink& sink)
{
    QByteArray piece(kPiece, Qt::Uninitialized);
    if (!head.chunked)
        return copy(stream, head.length, piece, sink);
    QByteArray line;
    // The chunk-size lines (and their extensions) may not outweigh the data they frame.
    qint64 framing = 0;
    qint64 data = 0;
    const auto malformed = [&stream] {
        stream.setError(QStringLiteral("the server sent a malformed chunk"));
        return false;
    };
    for (;;) {
        if (!stream.readLine(line)) {
            if (stream.error().isEmpty())
                stream.setError(kCutShort);
            return false;
        }
        framing += line.size() + 2;
        // Chunk-size lines may add up to at most kHeadLimit bytes more than the chunk data
        // received so far.
        if (framing > kHeadLimit + data) {
            stream.setError(QStringLiteral("the server sent too many chunk extensions"));
            return false;
        }
        bool ok = false;
        const qsizetype extension = line.indexOf(';');
        const qint64 size =
            (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return malformed();
        // A zero-size chunk ends the data; only trailers follow.
        if (size == 0)
            break;
        if (!copy(stream, size, piece, sink))
            return false;
        data += size;
        // Each chunk's data ends with a line end of its own: anything else means the size lied.
        if (!stream.readLine(line)) {
            if (stream.error().isEmpty())
                stream.setError(kCutShort);
            return false;
        }
        // Anything but an empty line after a chunk's data is rejected.
        if (!line.isEmpty())
            return malformed();
    }
    // Trailers are read under the same count and size limits as the headers, then discarded.
    return readFields(stream, QStringLiteral("trailers"), [](const QByteArray&) { return true; });
}

} // namespace HttpAnswer
