#include "SettingsKeys.h"

const QVariantMap& settingsDefaults()
{
    static const QVariantMap defaults{
        {SettingsKey::Protect, false},
        {SettingsKey::AllowBiometrics, false},
        {SettingsKey::DropboxMigrated, false},
        {SettingsKey::Sorting, 2},
        {SettingsKey::VersionCheckURL,
         QStringLiteral("https://www.tarsel.com/version_checking/Cardexo.xml")},
        {SettingsKey::HelpPageURL, QStringLiteral("https://www.tarsel.com/cardexo/help/")},
        {SettingsKey::SupportPageURL, QStringLiteral("https://www.tarsel.com/support/")},
        {SettingsKey::HomePageURL, QStringLiteral("https://www.tarsel.com/")},
        {SettingsKey::DownloadPageURL, QStringLiteral("https://www.tarsel.com/downloads/")},
    };
    return defaults;
}
