/*
 * Runs the gateway's jobs one at a time and carries their progress and reports to the delegates
 * through queued calls on the main thread. The constructor gives DropboxSteps three callbacks: one
 * announces a name and count, one forwards a transfer's increase to the export or import delegate,
 * and one checks whether the gateway can delete itself. The list, upload and download job builders
 * share those steps and use this object as their host. The end of a job is queued so it comes
 * after the reports the job posted.
 */
#include "DropboxController.h"

// The steps are built first, before the session and job builders that take them by reference,
// because they are declared first.
DropboxController::DropboxController(QObject* parent)
    : QObject(parent), steps_({[this](const QString& name, qint64 count) { announce(name, count); },
                               [this](bool upload, double by) {
                                   if (upload && exportDelegate_)
                                       exportDelegate_->updateProgressIncrease(by);
                                   if (!upload && importDelegate_)
                                       importDelegate_->updateProgressIncrease(by);
                               },
                               [this] { deleteWhenDone(); }}),
      session_(steps_), lists_(steps_, *this), uploads_(steps_, *this), downloads_(steps_, *this)
{
}

DropboxController::~DropboxController()
{
    // The job ends where it stands: its requests are cancelled and its task dropped.
    steps_.stop();
    job_.reset();
}

void DropboxController::stop()
{
    steps_.stop();
}

void DropboxController::cancelAllRequests()
{
    steps_.cancelAllRequests();
}

void DropboxController::release()
{
    importDelegate_ = nullptr;
    exportDelegate_ = nullptr;
    // The delegates are cleared before stopping, so a report still queued finds none; the call
    // below covers a gateway that is already idle.
    released_ = true;
    stop();
    deleteWhenDone();
}

void DropboxController::deleteWhenDone()
{
    // deleteLater lets the caller on the stack return before the object goes.
    if (released_ && !running_ && !steps_.hasRequests())
        deleteLater();
}

// --- Jobs -----------------------------------------------------------------------------------

void DropboxController::startJob(JobTask<> job)
{
    // A second job is dropped with only a warning, so it sends no report and no jobStarted.
    if (running_) {
        qWarning("Dropbox: a job is already running on this gateway");
        return;
    }
    running_ = true;
    steps_.beginJob();
    emit jobStarted();
    job_ = std::move(job);
    // Its end comes after the reports it posted.
    job_.start([this] {
        // Queued behind the reports the job posted, so jobFinished follows the job's report.
        QMetaObject::invokeMethod(this, &DropboxController::jobEnded, Qt::QueuedConnection);
    });
}

void DropboxController::jobEnded()
{
    running_ = false;
    job_.reset();
    emit jobFinished();
    deleteWhenDone();
}

void DropboxController::post(std::function<void()> report)
{
    // Queued even on the main thread, so a delegate never runs inside a step's call stack.
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void DropboxController::announce(const QString& name, qint64 count)
{
    post([this, name, count] {
        // Nothing of a stopped job is shown after its Stop.
        if (steps_.stopped())
            return;
        if (importDelegate_)
            importDelegate_->updateProgressNameAndValue(name, count);
        if (exportDelegate_)
            exportDelegate_->updateProgressNameAndValue(name, count);
    });
}

void DropboxController::reportToImport(
    std::function<void(DropboxImportDelegate&, DropboxController*)> report)
{
    post([this, report] {
        // The delegate is checked when the report runs, not when it is posted, so a report queued
        // before release() is dropped.
        if (importDelegate_)
            report(*importDelegate_, this);
    });
}

void DropboxController::reportToExport(
    std::function<void(DropboxExportDelegate&, DropboxController*)> report)
{
    post([this, report] {
        if (exportDelegate_)
            report(*exportDelegate_, this);
    });
}

void DropboxController::getBackupList()
{
    startJob(lists_.getBackupList());
}

void DropboxController::getExportedList()
{
    startJob(lists_.getExportedList());
}

void DropboxController::exportFiles(const QList<UploadItem>& items)
{
    startJob(uploads_.exportFiles(items));
}

void DropboxController::backupFiles(const QString& backupFolder, const QList<UploadItem>& items)
{
    startJob(uploads_.backupFiles(backupFolder, items));
}

void DropboxController::downloadFiles(const QStringList& remotePaths, const QString& localFolder)
{
    startJob(downloads_.downloadFiles(remotePaths, localFolder));
}

void DropboxController::downloadBackup(const QString& remoteFolder, const QString& localFolder)
{
    startJob(downloads_.downloadBackup(remoteFolder, localFolder));
}

#include "moc_DropboxController.cpp"
