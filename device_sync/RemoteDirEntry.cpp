/*
 * Turns one entry of the other side's listing into a QVariantMap and back. It also checks a name
 * from that listing before the name is joined to a local folder. localPathForEntry joins only
 * names that pass isSafeEntryName, and plainBundleForEntry builds on it by walking the tree below
 * the joined path without following links.
 */
#include "RemoteDirEntry.h"

#include <QFile>

#include <filesystem>
#include <system_error>

QDateTime RemoteDirEntry::noDate()
{
    // Epoch zero in UTC, which fromMap gives an entry whose map carries no "date".
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

QVariantMap RemoteDirEntry::toMap() const
{
    QVariantMap map{{QStringLiteral("name"), name},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("date"), date}};
    // The size is written only when it is known, and fromMap reads a missing "size" back as -1, so
    // an unknown size stays unknown after a round trip.
    if (size >= 0)
        map.insert(QStringLiteral("size"), size);
    return map;
}

RemoteDirEntry RemoteDirEntry::fromMap(const QVariantMap& map)
{
    RemoteDirEntry entry;
    entry.name = map.value(QStringLiteral("name")).toString();
    entry.type = map.value(QStringLiteral("type")).toInt();
    const QVariant date = map.value(QStringLiteral("date"));
    // An absent key gives an invalid QVariant and so noDate(); a present value is converted by
    // toDateTime as it stands.
    entry.date = date.isValid() ? date.toDateTime() : noDate();
    entry.size = map.value(QStringLiteral("size"), qint64(-1)).toLongLong();
    return entry;
}

bool isSafeEntryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

std::optional<QString> localPathForEntry(const QString& folder, const QString& name)
{
    if (!isSafeEntryName(name))
        return std::nullopt;
    // Avoids a doubled slash: "/data/" and "/data" both give "/data/a" for the name "a".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

std::optional<QString> plainBundleForEntry(const QString& folder, const QString& name)
{
    const std::optional<QString> path = localPathForEntry(folder, name);
    if (!path)
        return std::nullopt;
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(*path).toStdString());
    std::error_code code;
    // symlink_status does not follow a final link, so a link to a folder is refused, as is any
    // path that does not exist or cannot be read.
    if (fs::symlink_status(root, code).type() != fs::file_type::directory)
        return std::nullopt;
    // The iterator does not follow links, so every entry below is looked at as it is.
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
         it.increment(code)) {
        // A link, pipe, socket or device file anywhere below, or an error while reading an entry's
        // status, refuses the whole bundle.
        const fs::file_type type = it->symlink_status(code).type();
        if (code || (type != fs::file_type::directory && type != fs::file_type::regular))
            return std::nullopt;
    }
    // An error while opening or stepping the iterator ends the loop with `code` set, so a tree
    // that was only partly walked is refused.
    if (code)
        return std::nullopt;
    return path;
}
