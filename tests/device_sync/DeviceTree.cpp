/*
 * Builds the companion device's tree on local disk for the test FTP server to serve. Writes create
 * their parent folders first, and reads give "<missing>" instead of failing. The layout writes
 * both bundles and the template, and returns false if any write failed.
 */
#include "DeviceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool DeviceTree::writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray DeviceTree::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool DeviceTree::makeDeviceLayout(const QString& root)
{
    bool ok = true;
    for (const char* bundle : {"Recipes.cardexo", "Books.cardexo"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(bundle);
        // The explicit length keeps the trailing NUL in the 16-byte header. `ok` comes last so
        // that a failed bundle still lets the next one be written.
        ok = writeFile(folder + QStringLiteral("/database.db"),
                       QByteArray("SQLite format 3\0", 16) + bundle) &&
             writeFile(folder + QStringLiteral("/images/1"), "\xff\xd8\xff\xe0 picture") && ok;
    }
    return writeFile(root + QStringLiteral("/Templates/Wines.cardexoTemplate"),
                     QByteArray("SQLite format 3\0", 16) + "template") &&
           ok;
}
