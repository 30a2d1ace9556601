#pragma once

#include "DropboxApiClient.h"

#include <QString>

// Sets the Dropbox API client up at start-up, migrating old tokens once ("DropboxMigrated").
// The app key and secret are settings ("DropboxAppKey", "DropboxAppSecret"), never constants.
namespace DropboxStartup {

void run(DropboxApiClient& client);
// The migration's completion; also called directly by tests.
void migrationDidEnd(DropboxApiClient& client, const DropboxApiClient::MigrationOutcome& outcome);
// A token or secret as it may appear in a log line.
QString masked(const QString& secret);

} // namespace DropboxStartup
