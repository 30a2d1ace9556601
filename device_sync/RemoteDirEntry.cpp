#include "RemoteDirEntry.h"

QDateTime RemoteDirEntry::noDate()
{
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

QVariantMap RemoteDirEntry::toMap() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("date"), date}};
}

RemoteDirEntry RemoteDirEntry::fromMap(const QVariantMap& map)
{
    RemoteDirEntry entry;
    entry.name = map.value(QStringLiteral("name")).toString();
    entry.type = map.value(QStringLiteral("type")).toInt();
    const QVariant date = map.value(QStringLiteral("date"));
    entry.date = date.isValid() ? date.toDateTime() : noDate();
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
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
