#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

// HTTP for the program. The work is done in a module of its own (cardexo-network.so, beside the
// program or in its library folder), opened at the first use: Qt's network library and what it
// brings (Kerberos, the proxy library) then load only when the network is wanted, not at every
// start. The module sees only what is declared here, so it holds no state of the program.
namespace Network {

using Headers = QList<QPair<QByteArray, QByteArray>>;
// Bytes done of the total (-1 when unknown).
using Progress = std::function<void(qint64 done, qint64 total)>;
// Ends an exchange at once; its answer then never comes.
using Stop = std::function<void()>;

struct Request {
    QUrl url;
    bool post = true; // else GET
    Headers headers;
    QByteArray body;
    bool http2 = false;
    // An answer silent for this long fails; 0 leaves Qt's default.
    int silenceTimeoutMs = 0;
    // An exchange longer than this fails (Answer::Cut::TooLong); 0 for none.
    int totalTimeoutMs = 0;
    // An answer body larger than this fails (Answer::Cut::TooLarge); -1 for none.
    qint64 maxBytes = -1;
};

struct Answer {
    enum class Cut { None, TooLarge, TooLong };
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QString error; // the transport's error; empty when all went well
    int errorCode = 0;
    Cut cut = Cut::None;
};

// How a transfer ended.
struct TransferOutcome {
    int status = 0; // 0 when no HTTP answer came
    QString reason; // the status line's reason phrase
    // The body of an answer other than 200 (its first MB); for a request with a body, the
    // body of any answer (up to 16 MB).
    QByteArray body;
    QString error; // the transport's or the file's error; empty when all is well
    // The system's error (errno) when the file could not be written; 0 otherwise.
    int fileError = 0;
    bool cancelled = false;
    // A 200 answer arrived whole (and replaced the file).
    bool saved() const { return status == 200 && error.isEmpty() && !cancelled; }
};

// Requests through Qt's network access, without following redirects. `done` runs once on the
// main thread, unless `context` is gone or the exchange was stopped first.
class Requests {
public:
    virtual ~Requests() = default;
    virtual Stop send(const Request& request, QObject* context, Progress progress,
                      std::function<void(const Answer&)> done) = 0;
};

// Downloads into a file and uploads from a piece of one, on threads of their own (see
// HttpTransferClient). `done` runs once on the main thread, unless `context` is gone; a stopped
// transfer still ends, as cancelled.
class Transfers {
public:
    virtual ~Transfers() = default;
    virtual Stop download(const QUrl& url, const Headers& headers, const QString& targetFile,
                          QObject* context, Progress progress,
                          std::function<void(const TransferOutcome&)> done) = 0;
    virtual Stop upload(const QUrl& url, const Headers& headers, const QString& bodyFile,
                        qint64 offset, qint64 length, QObject* context, Progress progress,
                        std::function<void(const TransferOutcome&)> done) = 0;
};

// What the module offers.
struct Module {
    std::unique_ptr<Requests> (*requests)();
    std::unique_ptr<Transfers> (*transfers)();
    // A transfer's time-out on silence, in milliseconds.
    int (*idleTimeout)();
};

// The module, opened at the first call; null, with `error` saying why, when it cannot be.
const Module* module(QString* error = nullptr);
// Programs built with the network inside (the tests) hand it over here before the first use.
void provideBuiltIn(const Module* module);

} // namespace Network

// The module's one entry point.
#define CARDEXO_NETWORK_ENTRY "cardexo_network_module"
