#include "SettingsKeys.h"

const QVariantMap& settingsDefaults()
{
    static const QVariantMap defaults{
        {SettingsKey::Protect, false},
        {SettingsKey::AllowBiometrics, false},
        {SettingsKey::DropboxMigrated, false},
        {SettingsKey::Sorting, 2},
    };
    return defaults;
}
