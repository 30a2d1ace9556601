#pragma once

#include <QByteArray>
#include <QString>

// Lays out local folders that a test FTP server serves as the companion device's file tree.
class DeviceTree {
public:
    // Writes a file, making its missing parent folders.
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // The file's bytes, or "<missing>".
    static QByteArray readFile(const QString& path);
    // The companion's tree: the bundles "Books.cardexo" and "Recipes.cardexo", each with its
    // "database.db" and the picture "images/1", and "Templates" with "Wines.cardexoTemplate".
    static bool makeDeviceLayout(const QString& root);
};
