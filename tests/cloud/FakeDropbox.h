#pragma once

#include "PortAnnouncingProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// The fake Dropbox of fake_dropbox.py on 127.0.0.1: a folder tree under root() served with the
// API's shapes. It runs from start() until the object goes.
class FakeDropbox {
public:
    struct Options {
        int pageSize = 500;
        QString appKey = QStringLiteral("testappkey12345");
        // A long-lived token that works from the start.
        QString refreshToken = QStringLiteral("test-refresh-token");
        // Served over TLS with a certificate of its own that this process then trusts.
        bool tls = false;
    };

    FakeDropbox();
    explicit FakeDropbox(Options options);

    bool start();
    // "http://127.0.0.1:<port>", or https with the TLS option.
    QString address() const;
    QString root() const;
    QString errorText() const { return error_; }

    // Test controls (see the script): faults, delays, latency, expired tokens, the request log.
    bool control(const QString& name, const QJsonObject& arg = {});
    bool fail(const QString& endpoint, int status, const QString& match = {}, int count = 1,
              int skip = 0);
    bool delay(const QString& endpoint, int ms, const QString& match = {});
    // [{"endpoint", "path", "in_flight"}] of every API request so far.
    QJsonArray log();
    // API requests being answered now (a cancelled one may still be).
    int busy();

private:
    QByteArray post(const QString& path, const QByteArray& body);
    bool makeCertificate(QStringList& arguments);

    Options options_;
    QTemporaryDir folder_;
    PortAnnouncingProcess process_;
    int port_ = 0;
    QString error_;
};
