#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QObject;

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

// The fetcher of the program: an HTTP GET with a time-out.
class NetworkVersionFetcher : public VersionFetcher {
public:
    static constexpr int kTimeoutMs = 30000;

    NetworkVersionFetcher();
    ~NetworkVersionFetcher() override;
    void get(const QUrl& url, QObject* context, std::function<void(const Reply&)> done) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};
