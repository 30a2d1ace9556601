#include "CloudFolderController.h"

#include "ContentType.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

QString describe(const std::error_code& code, const QString& path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromStdString(code.message()));
}

bool removeAll(const QString& path, std::error_code& code)
{
    fs::remove_all(fs::path(path.toStdString()), code);
    return !code;
}

// Copies `source` to `target` through "<target>_temp", then swaps it in; an existing item is
// moved aside until the new one is in place and is given its name back on failure.
bool replaceWithCopy(const QString& source, const QString& target, QString* error)
{
    const fs::path from(source.toStdString());
    const fs::path to(target.toStdString());
    const fs::path temp(target.toStdString() + "_temp");
    const fs::path aside(target.toStdString() + "_temp2");
    std::error_code code;
    fs::remove_all(temp, code);
    fs::remove_all(aside, code);
    code.clear();
    fs::copy(from, temp, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code) {
        *error = describe(code, source);
        fs::remove_all(temp, code);
        return false;
    }
    const bool hadOld = fs::exists(fs::symlink_status(to));
    if (hadOld) {
        fs::rename(to, aside, code);
        if (code) {
            *error = describe(code, target);
            fs::remove_all(temp, code);
            return false;
        }
    }
    fs::rename(temp, to, code);
    if (code) {
        *error = describe(code, target);
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        if (hadOld)
            fs::rename(aside, to, ignored);
        return false;
    }
    if (hadOld)
        fs::remove_all(aside, code);
    return true;
}

} // namespace

CloudFolderController& CloudFolderController::instance()
{
    static CloudFolderController* instance = new CloudFolderController;
    return *instance;
}

CloudFolderController::CloudFolderController()
{
    updateAccountStatus();
    Settings::instance().observe(SettingsKey::CloudDriveFolder, this, [this](const QVariant&) {
        updateAccountStatus();
        emit accountChanged();
    });
}

void CloudFolderController::updateAccountStatus()
{
    status_ = containerPath().isEmpty() ? NoAccount : Available;
}

QString CloudFolderController::containerPath() const
{
    const QString folder = Settings::instance().stringValue(SettingsKey::CloudDriveFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return QDir::cleanPath(folder);
}

QString CloudFolderController::backupsPath() const
{
    const QString container = containerPath();
    return container.isEmpty() ? QString() : container + QStringLiteral("/Documents/Backups/");
}

QString CloudFolderController::syncPath() const
{
    const QString container = containerPath();
    return container.isEmpty() ? QString() : container + QStringLiteral("/Documents/Sync/");
}

bool CloudFolderController::copyFiles(const QStringList& files, const QString& typeId,
                                      const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("%1: the folder could not be created").arg(folder);
        return false;
    }
    bool result = true;
    QString firstError;
    for (const QString& file : files) {
        if (!typeId.isEmpty() && ContentType::typeIdentifier(QUrl::fromLocalFile(file)) != typeId)
            continue;
        QString failure;
        if (!copyItem(file, folder, QFileInfo(file).fileName(), &failure)) {
            // Every failure counts, and the first one is the one reported.
            if (result)
                firstError = failure;
            result = false;
        }
    }
    if (!result && error)
        *error = firstError;
    return result;
}

bool CloudFolderController::copyItem(const QString& file, const QString& folder,
                                     const QString& name, QString* error)
{
    QString failure;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        failure = QStringLiteral("%1: not a name").arg(name);
    } else if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("%1: the folder could not be created").arg(folder);
    } else if (replaceWithCopy(file, QDir(folder).filePath(name), &failure)) {
        return true;
    }
    if (error)
        *error = failure;
    return false;
}

QString CloudFolderController::runBackup(const QStringList& files,
                                         const std::optional<QStringList>& templates)
{
    const QString backups = backupsPath();
    if (backups.isEmpty())
        return QCoreApplication::translate("CloudFolderController", "No Cloud Folder is set.");
    // Backups cut off by an earlier run go; this one is written under "_temp" and gets its name
    // only once complete, so a cut-off one is never taken for a backup.
    std::error_code ignored;
    for (const QFileInfo& entry :
         QDir(backups).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.fileName().endsWith(QLatin1String("_temp")))
            removeAll(entry.filePath(), ignored);
    const QString name = QString::number(QDateTime::currentSecsSinceEpoch());
    const QString folder = backups + name + QStringLiteral("_temp/");
    QString error;
    bool ok = copyFiles(files, ContentType::kBundleType, folder, &error);
    if (ok && templates)
        ok = copyFiles(*templates, ContentType::kTemplateType,
                       folder + QStringLiteral("templates/"), &error);
    if (ok && !QDir().rename(folder, backups + name)) {
        ok = false;
        error = QStringLiteral("The backup could not be named %1.").arg(name);
    }
    if (!ok) {
        removeAll(folder, ignored);
        if (error.isEmpty())
            error = QStringLiteral("The backup could not be written.");
    }
    return ok ? QString() : error;
}

void CloudFolderController::recoverInterruptedCopies(const QString& folder)
{
    const QString aside = QStringLiteral("_temp2");
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!name.endsWith(aside))
            continue;
        const QString original = name.chopped(aside.size());
        const QFileInfo target(dir.filePath(original));
        if (original.isEmpty() || target.exists() || target.isSymLink())
            continue;
        std::error_code code;
        const fs::path to(target.filePath().toStdString());
        const fs::path fresh(dir.filePath(original + QStringLiteral("_temp")).toStdString());
        if (fs::exists(fs::symlink_status(fresh))) {
            fs::rename(fresh, to, code);
            if (!code)
                fs::remove_all(fs::path(dir.filePath(name).toStdString()), code);
        } else {
            fs::rename(fs::path(dir.filePath(name).toStdString()), to, code);
        }
    }
}

QList<CloudItem> CloudFolderController::contentsOfFolder(const QString& folder,
                                                         const QStringList& types) const
{
    QList<CloudItem> items;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) {
        // Copies still being written or swapped are not items yet.
        if (info.fileName().endsWith(QLatin1String("_temp")) ||
            info.fileName().endsWith(QLatin1String("_temp2")))
            continue;
        const QString type = ContentType::typeIdentifier(QUrl::fromLocalFile(info.filePath()));
        if (!types.isEmpty() && !types.contains(type))
            continue;
        items.append({info.filePath(), info.fileName(), type, info.lastModified()});
    }
    return items;
}

void CloudFolderController::listFolder(
    const QString& folder, const QStringList& types,
    const std::function<void(const QList<CloudItem>&)>& completion)
{
    if (completion)
        completion(contentsOfFolder(folder, types));
}

void CloudFolderController::downloadFolder(const QString&, const QStringList&,
                                           const std::function<void()>& completion)
{
    if (completion)
        completion();
}

#include "moc_CloudFolderController.cpp"
