#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>

class QThread;

// One HTTP/1.1 POST without a body whose answer goes into a file, run on a thread of its own
// that reads the socket in large pieces and writes the file there (Qt's network access manager
// hands a download over 16 kB at a time with a main-thread wake-up each). The file is replaced
// only when the whole body of a 200 answer has arrived; the body of any other answer is kept
// for the caller. Bodies with a length, chunked bodies and bodies ended by the close are read;
// https goes through Qt's TLS backend with its usual peer checks. Redirects are not followed.
//
// Made and started on the main thread; `progress` and `finished` arrive there. After
// `finished` it deletes itself; deleting it earlier stops the transfer and waits for its thread.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Outcome {
        int status = 0;  // 0 when no HTTP answer came
        QString reason;  // the status line's reason phrase
        QByteArray body; // the body of an answer other than 200 (its first MB)
        QString error;   // the transport's or the file's error; empty when all is well
        bool cancelled = false;
        // A 200 answer arrived whole and replaced the file.
        bool saved() const { return status == 200 && error.isEmpty() && !cancelled; }
    };

    HttpDownload(const QUrl& url, const Headers& headers, const QString& targetFile,
                 QObject* parent = nullptr);
    ~HttpDownload() override;

    void start();
    // Stops the transfer soon; the file keeps its old content. `finished` still comes.
    void cancel() { cancelled_ = true; }

signals:
    void progress(qint64 received, qint64 expected);
    void finished(const HttpDownload::Outcome& outcome);

private:
    void run();

    const QUrl url_;
    const Headers headers_;
    const QString targetFile_;
    std::atomic<bool> cancelled_ = false;
    QThread* thread_ = nullptr;
    Outcome outcome_; // written by the thread, read once it has ended
};
