#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// One entry of a listing of the other side of a sync.
struct RemoteDirEntry {
    enum Type { Folder = 4, RegularFile = 8 };

    QString name;
    int type = 0;     // 4 a folder, 8 a regular file, other values as the listing gives them
    QDateTime date;   // modification date; 1 January 1970 UTC when the listing gives none
    qint64 size = -1; // in bytes, as the listing gives it; -1 when it gives none

    static QDateTime noDate();
    // {"name", "type", "date"}
    QVariantMap toMap() const;
    static RemoteDirEntry fromMap(const QVariantMap& map);

    bool operator==(const RemoteDirEntry& other) const = default;
};

// Names in a listing come from the network. Only a name that is not empty, "." or ".." and holds
// no "/" and no NUL may be joined to a local folder.
bool isSafeEntryName(const QString& name);
// `folder`/`name`, or nothing when the name is not safe.
std::optional<QString> localPathForEntry(const QString& folder, const QString& name);
// `folder`/`name` when the name is safe and that bundle is a real folder holding only folders and
// regular files: a link could lead a read or a write out of the folder, a pipe would block it.
std::optional<QString> plainBundleForEntry(const QString& folder, const QString& name);
