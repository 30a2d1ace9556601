/*
 * Sets the Dropbox client up at start-up, but only once the app key setting is present. With the
 * migrated flag set, setup happens at once. Otherwise the old token migration runs first, and its
 * completion sets up and sets the flag only when every token migrated. Bad keys, a retry or failed
 * tokens leave the client not set up and the flag unset, so the next start tries again.
 */
#include "DropboxStartup.h"

#include "ServiceLog.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QtGlobal>

namespace {

QString appKey()
{
    return Settings::instance().stringValue(SettingsKey::DropboxAppKey);
}

QString appSecret()
{
    return Settings::instance().stringValue(SettingsKey::DropboxAppSecret);
}
} // namespace

QString DropboxStartup::masked(const QString& secret)
{
    // Not even a part of it: a prefix of a token narrows a search for it.
    return secret.isEmpty() ? QString() : QStringLiteral("********");
}

void DropboxStartup::run(DropboxApiClient& client)
{
    if (appKey().isEmpty()) {
        qCInfo(lcServices, "Dropbox app key is not set; Dropbox stays unavailable");
        return;
    }
    if (Settings::instance().boolValue(SettingsKey::DropboxMigrated, false)) {
        client.setupWithAppKeyDesktop(appKey());
        return;
    }
    // The completion may run later, so the lambda keeps a pointer to the client, which must
    // outlive the migration.
    DropboxApiClient* target = &client;
    const bool willRun = client.checkAndPerformV1TokenMigration(
        [target](const DropboxApiClient::MigrationOutcome& outcome) {
            migrationDidEnd(*target, outcome);
        },
        appKey(), appSecret());
    // No migration to run counts as a finished one.
    if (!willRun) {
        client.setupWithAppKeyDesktop(appKey());
        Settings::instance().setValue(SettingsKey::DropboxMigrated, true);
    }
}

void DropboxStartup::migrationDidEnd(DropboxApiClient& client,
                                     const DropboxApiClient::MigrationOutcome& outcome)
{
    if (outcome.invalidAppKeyOrSecret) {
        qInfo("Dropbox migration keys invalid");
        return;
    }
    if (outcome.shouldRetry) {
        qInfo("Dropbox migration to be retried");
        return;
    }
    if (outcome.unsuccessfullyMigratedTokens.isEmpty()) {
        client.setupWithAppKeyDesktop(appKey());
        Settings::instance().setValue(SettingsKey::DropboxMigrated, true);
        return;
    }
    qInfo("The following tokens were unsuccessfully migrated:");
    for (const QStringList& token : outcome.unsuccessfullyMigratedTokens) {
        // A short entry yields empty strings for its missing fields rather than reading out of
        // range.
        const auto part = [&token](int i) { return i < token.size() ? token.at(i) : QString(); };
        qInfo("DropboxUserID: %s, AccessToken: %s, AccessTokenSecret: %s, StoredAppKey: %s",
              qUtf8Printable(part(0)), qUtf8Printable(masked(part(1))),
              qUtf8Printable(masked(part(2))), qUtf8Printable(part(3)));
    }
}
