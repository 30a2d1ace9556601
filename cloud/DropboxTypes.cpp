/*
 * Turns Dropbox listing JSON into entries, builds the remote paths for exports and backups,
 * formats byte counts for listings, and splits remote names into their last component, base name
 * and extension. The name helpers build on lastPathComponent, so trailing slashes are ignored by
 * all three.
 */
#include "DropboxTypes.h"

#include <QDateTime>
#include <QLocale>

DropboxEntry DropboxEntry::fromJson(const QJsonObject& object)
{
    DropboxEntry entry;
    const QString tag = object.value(QStringLiteral(".tag")).toString();
    // A missing tag or any tag other than "file" or "folder" gives Other.
    entry.kind = tag == QLatin1String("file")     ? File
                 : tag == QLatin1String("folder") ? Folder
                                                  : Other;
    entry.name = object.value(QStringLiteral("name")).toString();
    entry.pathLower = object.value(QStringLiteral("path_lower")).toString();
    entry.pathDisplay = object.value(QStringLiteral("path_display")).toString();
    // Falls back to the lower-case path when the display path is absent, so pathDisplay is empty
    // only if both are.
    if (entry.pathDisplay.isEmpty())
        entry.pathDisplay = entry.pathLower;
    // A missing size reads as 0.
    entry.size = object.value(QStringLiteral("size")).toInteger();
    return entry;
}

QString DropboxListEntry::displayName() const
{
    return lastPathComponent(displayPath.isEmpty() ? path : displayPath);
}

QVariantMap DropboxListEntry::toMap() const
{
    return {
        {QStringLiteral("p"), path}, {QStringLiteral("s"), sizeText}, {QStringLiteral("n"), files}};
}

bool UploadItem::isBundle() const
{
    return extensionOf(source) == QLatin1String("cardexo");
}

QString DropboxPaths::bundleExport(const QString& name)
{
    return kExports + QStringLiteral("/%1.cardexo").arg(name);
}

QString DropboxPaths::csvExport(const QString& name)
{
    return kExports + QStringLiteral("/%1.csv").arg(name);
}

QString DropboxPaths::templateExport(const QString& name)
{
    return kTemplateExports + QStringLiteral("/%1.cardexoTemplate").arg(name);
}

QString DropboxPaths::backupFolder(const QDateTime& when)
{
    // The month name follows the user's locale, so the same moment gives different folder names
    // under different locales.
    const QString stamp = QLocale().toString(when, QStringLiteral("d MMMM yyyy HH_mm"));
    return kBackups + QStringLiteral("/%1 Mac").arg(stamp);
}

QString formatSize(float bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB"};
    float value = bytes;
    int unit = 0;
    // Strict ">" keeps exactly 1024 as "1024 bytes"; GB is the largest unit. Example: 1536 becomes
    // 1.5 with unit KB.
    while (unit < 3 && value > 1024.0f) {
        value /= 1024.0f;
        ++unit;
    }
    const float fraction = value - float(qint64(value));
    // Tenths are truncated, not rounded: 2048 gives 2.0 and "2 KB", 1536 gives 5 tenths and "1.5
    // KB", 2.04 KB prints "2 KB".
    const int tenths = int(fraction * 10.0f);
    const QString number = tenths == 0 ? QString::number(double(value), 'f', 0)
                                       : QString::number(double(value), 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

bool isSafeRemoteName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // A lone "/" is kept, so it yields an empty name; "/a/b/" yields "b".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString baseName(const QString& fileName)
{
    const QString last = lastPathComponent(fileName);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count, so ".hidden" stays whole; "a.tar.gz" gives "a.tar".
    return dot > 0 ? last.left(dot) : last;
}

QString extensionOf(const QString& fileName)
{
    const QString last = lastPathComponent(fileName);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Lower-cased, so "X.CARDEXO" counts as a bundle; empty when there is no dot or only a leading
    // one.
    return dot > 0 ? last.mid(dot + 1).toLower() : QString();
}
