#pragma once

#include <QString>

// The program's name and version as the build sets them.
namespace AppInfo {

// The version users see ("1.0.0"), compared with the newest version the maker announces.
QString shortVersion();
// The build number.
QString bundleVersion();
QString displayName();

} // namespace AppInfo
