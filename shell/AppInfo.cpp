/*
 * Returns the program's display name and the version strings the build passes in as macros.
 */
#include "AppInfo.h"

QString AppInfo::shortVersion()
{
    return QStringLiteral(CARDEXO_SHORT_VERSION);
}

QString AppInfo::bundleVersion()
{
    return QStringLiteral(CARDEXO_BUILD_VERSION);
}

QString AppInfo::displayName()
{
    return QStringLiteral("Cardexo");
}
