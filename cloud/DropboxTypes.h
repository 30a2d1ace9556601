#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One item of a Dropbox folder listing, as the API gives it.
struct DropboxEntry {
    enum Kind { File, Folder, Other };
    Kind kind = Other;
    QString name;        // case kept
    QString pathLower;   // the API's lower-case path
    QString pathDisplay; // the path with its case kept
    qint64 size = 0;

    static DropboxEntry fromJson(const QJsonObject& object);
};

// One listed backup or export: "p" the lower-case path, "s" the size text, "n" the file count.
struct DropboxListEntry {
    QString path;
    QString displayPath;
    QString sizeText;
    qint64 files = 0;

    // The last component of the path with its case kept.
    QString displayName() const;
    QVariantMap toMap() const;
};

// One file or bundle to upload: the local source and, for an export, its remote destination.
struct UploadItem {
    QString source;
    QString destination;

    bool isBundle() const;
    bool operator==(const UploadItem& other) const = default;
};

// What a download job wrote, what it did not, and whether it was stopped.
struct DownloadOutcome {
    QStringList imported; // local paths, in order
    QStringList errors;   // remote paths not downloaded
    bool aborted = false;
};

// The folders the program keeps on Dropbox.
namespace DropboxPaths {
inline const QString kBackups = QStringLiteral("/Cardexo/Cardexo Backups");
inline const QString kExports = QStringLiteral("/Cardexo/Cardexo Exports");
inline const QString kTemplateExports = QStringLiteral("/Cardexo/Template Exports");

QString bundleExport(const QString& name);
QString csvExport(const QString& name);
QString templateExport(const QString& name);
// "/Cardexo/Cardexo Backups/<d MMMM yyyy HH_mm> Mac" for the time given, in the user's locale.
QString backupFolder(const QDateTime& when);
} // namespace DropboxPaths

// Sizes as the listings show them: "0 bytes", "1 KB", "1.5 KB", "2.0 KB".
QString formatSize(float bytes);

// Names in a listing come from the network: only a single path component (not empty, "." or
// "..", no "/" and no NUL) may be joined to a local folder.
bool isSafeRemoteName(const QString& name);
// The last component of a remote path.
QString lastPathComponent(const QString& path);
// A file name without its last extension.
QString baseName(const QString& fileName);
QString extensionOf(const QString& fileName);
