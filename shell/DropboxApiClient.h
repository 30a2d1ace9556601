#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The start-up side of the Dropbox API client: set-up for a desktop application, and the one-time
// migration of old access tokens.
class DropboxApiClient {
public:
    struct MigrationOutcome {
        bool shouldRetry = false;
        bool invalidAppKeyOrSecret = false;
        // Each: user ID, access token, token secret, stored app key.
        QList<QStringList> unsuccessfullyMigratedTokens;
    };

    virtual ~DropboxApiClient() = default;
    virtual void setupWithAppKeyDesktop(const QString& appKey) = 0;
    // Starts the migration; false when none will run (then `completion` is never called).
    virtual bool
    checkAndPerformV1TokenMigration(const std::function<void(const MigrationOutcome&)>& completion,
                                    const QString& appKey, const QString& appSecret) = 0;
};
