#pragma once

#include "NetworkAccess.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The answer to one request of the Dropbox API client.
struct DropboxResult {
    bool ok = false;
    bool cancelled = false;
    int httpStatus = 0;   // 0 when no HTTP answer came
    QString errorSummary; // the API's route error ("path/conflict/folder/..")
    QString networkError; // the transport's error text
    QJsonValue payload;   // the JSON answer of the last call

    bool pathConflict() const;
    bool notFound() const;
    // The route error and the network error for a log line; never holds a token.
    QString describe() const;
};

// One request in flight: a single API call, or the calls of an upload session. Lives until it
// has finished, then deletes itself; `finished` is emitted exactly once.
class DropboxRequest : public QObject {
    Q_OBJECT
public:
    // Ends the request at once with a cancelled result.
    void cancel();
    bool isFinished() const { return finished_; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(const DropboxResult& result);

private:
    friend class DropboxClient;

    struct Call {
        enum Host { Api, Content };
        Host host = Api;
        QString endpoint;
        QJsonValue arg;
        QString uploadFile; // the body's file, with the range below
        qint64 offset = 0;
        qint64 length = 0;
        QString downloadTo; // the file the answer body goes to
    };

    explicit DropboxRequest(QObject* parent) : QObject(parent) {}
    void finish(DropboxResult result);

    Call call_;
    // The call that follows a successful one (upload sessions); none ends the request, and an
    // error set ends it as failed.
    std::function<std::optional<Call>(const QJsonValue& answer, QString& error)> next_;
    qint64 total_ = 0; // bytes of the whole transfer, for progress
    bool retried_ = false;
    bool finished_ = false;
    Network::Stop stop_; // ends the exchange under way
};
