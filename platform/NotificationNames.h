#pragma once

#include <QString>

// Every notification the program posts, under the names its parts agree on, with the keys of
// their user info.
namespace NotificationName {
// Posted at once on the stamping thread after a store wrote a database's edit time; sender the
// store, user info {DBEdit: the QDateTime}.
inline const QString DBEditDate = QStringLiteral("DBEditDateNotification");
// Queued when a database's background mode, colour or picture changed, delivered once the
// posting thread's event loop is idle; sender the store (possibly gone by then), user info one
// of "DBBackgroundMode", "DBBackgroundColor" or "DBImage" (invalid when the picture was
// cleared), and "DBName", the bundle name.
inline const QString DBBackgroundChanged = QStringLiteral("DBBackgroundChangedNotification");
// The Use section made a database from a group; user info {name: the name without extension}.
inline const QString NewDatabaseCreated = QStringLiteral("NewDatabaseCreatedNotification");
// The preferences changed the pictures-in-list setting; user info {SILC: the boolean}.
inline const QString ShowImagesInListColChanged =
    QStringLiteral("ShowImagesInListColChangedNotification");
inline const QString VersionCheck = QStringLiteral("kVersionCheckNotification");
} // namespace NotificationName

namespace NotificationKey {
inline const QString DBEdit = QStringLiteral("DBEdit");
inline const QString DBName = QStringLiteral("DBName");
inline const QString NewDatabaseName = QStringLiteral("name");
inline const QString ShowImagesInListCol = QStringLiteral("SILC");
} // namespace NotificationKey
