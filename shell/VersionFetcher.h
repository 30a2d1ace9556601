#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
namespace Network {
class Requests;
}

// Downloads the version document. The answer comes back on the caller's thread.
class VersionFetcher {
public:
    struct Reply {
        QByteArray body;
        bool failed = false;
        // The transfer error, when failed.
        QString errorDomain;
        int errorCode = 0;
        QString errorText;
    };

    virtual ~VersionFetcher() = default;
    // `done` runs once, unless `context` is gone by then.
    virtual void get(const QUrl& url, QObject* context, std::function<void(const Reply&)> done) = 0;
};

// The fetcher of the program: an HTTP GET bounded in size and time, through the network module.
// The document is small; a larger answer, a silence of `kTimeoutMs` or a fetch longer than
// `kTotalTimeoutMs` fails, as does a fetch without the module.
class NetworkVersionFetcher : public VersionFetcher {
public:
    static constexpr int kTimeoutMs = 30000;
    static constexpr int kTotalTimeoutMs = 60000;
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit NetworkVersionFetcher(int totalTimeoutMs = kTotalTimeoutMs,
                                   qint64 maxBytes = kMaxBytes);
    ~NetworkVersionFetcher() override;
    void get(const QUrl& url, QObject* context, std::function<void(const Reply&)> done) override;

private:
    std::unique_ptr<Network::Requests> requests_;
    int totalTimeoutMs_;
    qint64 maxBytes_;
};
