/*
 * Builds the map of default settings once, on the first call, and hands out that same map on every
 * call.
 */
#include "SettingsKeys.h"

const QVariantMap& settingsDefaults()
{
    // A function-local static, so C++ initialises it once even when the first calls come from
    // several threads; keys missing here have no default.
    static const QVariantMap defaults{
        {SettingsKey::Protect, false},
        {SettingsKey::AllowBiometrics, false},
        {SettingsKey::DropboxMigrated, false},
        {SettingsKey::DropboxApiAddress, QStringLiteral("https://api.dropboxapi.com")},
        {SettingsKey::DropboxContentAddress, QStringLiteral("https://content.dropboxapi.com")},
        {SettingsKey::DropboxAuthorizeAddress, QStringLiteral("https://www.dropbox.com")},
        {SettingsKey::Sorting, 2},
        {SettingsKey::VersionCheckURL,
         QStringLiteral("https://www.tarsel.com/version_checking/Cardexo.xml")},
        {SettingsKey::HelpPageURL, QStringLiteral("https://www.tarsel.com/cardexo/help/")},
        {SettingsKey::SupportPageURL, QStringLiteral("https://www.tarsel.com/support/")},
        {SettingsKey::HomePageURL, QStringLiteral("https://www.tarsel.com/")},
        {SettingsKey::CompanionPageURL, QStringLiteral("https://www.tarsel.com/cardexo/ios/")},
        {SettingsKey::DownloadPageURL, QStringLiteral("https://www.tarsel.com/downloads/")},
    };
    // Returned by reference; Settings copies it into its own defaults when it is constructed.
    return defaults;
}
