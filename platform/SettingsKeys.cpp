#include "SettingsKeys.h"

const QVariantMap& settingsDefaults()
{
    static const QVariantMap defaults{
        {SettingsKey::Protect, false},
        {SettingsKey::AllowBiometrics, false},
        {SettingsKey::DropboxMigrated, false},
        {SettingsKey::DropboxApiAddress, QStringLiteral("https://api.dropboxapi.com")},
        {SettingsKey::DropboxContentAddress, QStringLiteral("https://content.dropboxapi.com")},
        {SettingsKey::DropboxAuthorizeAddress, QStringLiteral("https://www.dropbox.com")},
        {SettingsKey::Sorting, 2},
    };
    return defaults;
}
