#include "CloudFolderController.h"

#include "BundleTransfer.h"
#include "ContentType.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "FileCopy.h"
#include "FileFailure.h"
#include "LeftoverCopies.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <utility>

namespace {

// Where a file of a backup comes from, by its path in the backup: `sources` names the place of
// each top entry.
CopyProof::SourceOf sourceIn(const QHash<QString, QString>& sources)
{
    return [sources](const QString& path) {
        const QString top = path.section(QLatin1Char('/'), 0, 0);
        const QString rest = path.section(QLatin1Char('/'), 1);
        const QString source = sources.value(top);
        return rest.isEmpty() || source.isEmpty() ? source : CopySide::join(source, rest);
    };
}

// The files of a backup, read where they are: the backup's own path of a file under `from` is
// the file `sourceOf` names.
class BackupSources : public LocalCopySide {
public:
    BackupSources(QString from, CopyProof::SourceOf sourceOf)
        : from_(std::move(from)), sourceOf_(std::move(sourceOf))
    {
    }
    CopyStep get(const QString& path, const QString& localFile) override
    {
        const QString prefix = from_ + QLatin1Char('/');
        if (!path.startsWith(prefix))
            return CopyStep::Failed;
        const QString source = sourceOf_(path.mid(prefix.size()));
        return source.isEmpty() ? CopyStep::Failed : LocalCopySide::get(source, localFile);
    }

private:
    QString from_;
    CopyProof::SourceOf sourceOf_;
};

// Something in `source` that a copy would leave out unseen (a pipe, a device): such a source
// is not copied, as its copy could never hold what it holds.
QString oddEntryIn(const QString& source)
{
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink() && !info.isFile() && !info.isDir())
            return info.filePath();
    }
    return {};
}

// Copies `source` to `target` through "<target>_temp", recorded, flushed and proven before it
// takes the name; an existing item waits aside ("<target>_temp2") until then and comes back
// on failure.
bool replaceWithCopy(const QString& source, const QString& target, QString* error)
{
    const QFileInfo from(source);
    if (from.isSymLink() || (!from.isFile() && !from.isDir())) {
        *error = QStringLiteral("%1: no file or folder to copy").arg(source);
        return false;
    }
    if (const QString odd = oddEntryIn(source); !odd.isEmpty()) {
        *error = QStringLiteral("%1: neither a file nor a folder").arg(odd);
        return false;
    }
    CopyRecord record;
    record.kind = CopyKind::CloudCopyUp;
    record.name = QFileInfo(target).fileName();
    record.from = source;
    record.to = target;
    record.staging = target + QStringLiteral("_temp");
    record.aside = target + QStringLiteral("_temp2");
    record.files = CopyProof::filesOf(source);
    if (record.files.isEmpty()) {
        *error = QStringLiteral("%1: nothing to copy").arg(source);
        return false;
    }
    LocalCopySide side = LocalCopySide::mirroring(source);
    const CopyJournal journal;
    BundleTransfer transfer(journal, side, side);
    if (transfer.copy(record) == CopyStep::Done)
        return true;
    *error = QStringLiteral("%1: the copy to %2 could not be completed").arg(source, target);
    return false;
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
    if (!FileFailure::makeFolders(folder)) {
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
    } else if (!FileFailure::makeFolders(folder)) {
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
    return runBackup(files, templates, CopyJournal());
}

QString CloudFolderController::runBackup(const QStringList& files,
                                         const std::optional<QStringList>& templates,
                                         const CopyJournal& journal)
{
    const QString backups = backupsPath();
    if (backups.isEmpty())
        return QCoreApplication::translate("CloudFolderController", "No Cloud Folder is set.");
    // A backup an earlier run recorded is finished or undone from its record; any other one
    // cut off goes. This one goes the way of every copy (BundleTransfer): recorded, written
    // under "_temp", flushed and proven before it gets its name, so a cut-off one is never
    // taken for a backup.
    if (!FileFailure::makeFolders(backups))
        return QStringLiteral("%1: the folder could not be created").arg(backups);
    BundleTransfer::settleThisComputer(journal, {CopyKind::CloudBackup});
    for (const QFileInfo& entry :
         QDir(backups).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.fileName().endsWith(QLatin1String("_temp")))
            LeftoverCopies::settle(backups, entry.fileName(), journal);
    const QString name = QString::number(QDateTime::currentSecsSinceEpoch());
    CopyRecord record;
    record.kind = CopyKind::CloudBackup;
    record.name = name;
    record.from = QStringLiteral("backup");
    record.to = backups + name;
    record.staging = record.to + QStringLiteral("_temp");
    // What the backup must hold, by its path in the backup, and where each part comes from.
    QHash<QString, QString> sources;
    QList<std::pair<QString, QString>> items; // source, path in the backup
    const auto plan = [&](const QStringList& list, const QString& typeId, const QString& folder) {
        for (const QString& file : list) {
            if (ContentType::typeIdentifier(QUrl::fromLocalFile(file)) != typeId)
                continue;
            const QString path = folder + QFileInfo(file).fileName();
            items.append({file, path});
            const bool single = QFileInfo(file).isFile();
            for (CopyFile copied : CopyProof::filesOf(file)) {
                copied.path = single ? path : path + QLatin1Char('/') + copied.path;
                record.files.append(copied);
            }
            sources.insert(path.section(QLatin1Char('/'), 0, 0),
                           folder.isEmpty() ? file : QFileInfo(file).path());
        }
    };
    plan(files, ContentType::kBundleType, {});
    if (templates)
        plan(*templates, ContentType::kTemplateType, QStringLiteral("templates/"));
    for (const auto& [source, path] : std::as_const(items))
        if (const QString odd = oddEntryIn(source); !odd.isEmpty())
            return QStringLiteral("%1: neither a file nor a folder").arg(odd);
    // A copy of this computer's own files is whole when it mirrors them: a database already
    // damaged at its source is copied as it is.
    BackupSources from(record.from, sourceIn(sources));
    LocalCopySide side(CopyProof::Whole::Mirror, sourceIn(sources));
    if (BundleTransfer(journal, from, side).copy(record) != CopyStep::Done)
        return QStringLiteral("The backup could not be made as %1.").arg(name);
    return {};
}

void CloudFolderController::recoverInterruptedCopies(const QString& folder)
{
    LeftoverCopies::settleShared(folder);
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
