#pragma once

#include "LibraryRestore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

struct DBEntry;
class DropboxExportController;
class DropboxImportController;
class DropboxRestoreController;
class OpenSectionController;
struct UploadItem;

// The library's hand-offs to the cloud storage: the Dropbox exports (bundle, CSV file,
// template), the Dropbox backup and restore, the Dropbox import, and the cloud-drive backup.
// The library prepares what goes up and takes in what comes down; the windows and transfers
// are the cloud storage's. Part of the library controller, which it works on directly.
class LibraryCloud : public QObject {
    Q_OBJECT
public:
    explicit LibraryCloud(OpenSectionController& library);
    ~LibraryCloud() override;

    // Export type: 0 the bundle, 1 CSV, 2 template. Nothing without a linked account.
    void exportDBDropbox(DBEntry* entry, int type);
    // A template file of the library's `Models`, under its own name.
    void exportTemplateFile(const QString& path, const QString& name);
    // Uploads `items` in an export window; `temporaryFolder` (may be empty) goes when it ends.
    DropboxExportController* startExport(const QList<UploadItem>& items,
                                         const QString& temporaryFolder = {});

    void backupToDBox();
    void backupToCloudFolder();

    void importFromDropbox();
    void importFiles(DropboxImportController* window, const QStringList& paths);

    void DBoxRestore();
    // The user chose to restore the backup downloaded into `folder`.
    void restoreFrom(const QString& folder);
    bool isRestoring() const { return restoring_; }

private:
    // The folder the Dropbox import downloaded into, removed with its last holder.
    struct Downloads {
        explicit Downloads(QString path) : folder(std::move(path)) {}
        Downloads(const Downloads&) = delete;
        Downloads& operator=(const Downloads&) = delete;
        ~Downloads();
        const QString folder;
    };
    void exportBundle(DBEntry* entry);
    void exportTemplate(DBEntry* entry);
    void exportEnded(DropboxExportController* window);
    // Starts the restore once the last database window has closed.
    void restoreWhenClosed(const QString& folder);
    void runRestore(const QString& folder);
    // Takes in `paths` from `next` on, each database after the one before has ended.
    void importFrom(const QStringList& paths, qsizetype next,
                    const std::shared_ptr<Downloads>& downloads);

    OpenSectionController& library_;
    QHash<DropboxExportController*, QString> temporaryFolders_;
    bool restoring_ = false;
};
