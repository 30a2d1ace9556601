#include "DropboxController.h"

DropboxController::DropboxController(QObject* parent)
    : QObject(parent), steps_({[this](const QString& name, qint64 count) { announce(name, count); },
                               [this](bool upload, double by) {
                                   if (upload && exportDelegate_)
                                       exportDelegate_->updateProgressIncrease(by);
                                   if (!upload && importDelegate_)
                                       importDelegate_->updateProgressIncrease(by);
                               },
                               [this] { deleteWhenDone(); }})
{
}

DropboxController::~DropboxController()
{
    // The job ends where it stands: its requests are cancelled and its task dropped.
    steps_.stop();
    job_.reset();
}

bool DropboxController::isLinked()
{
    DropboxClient* client = DropboxClient::shared();
    return client && client->isLinked();
}

void DropboxController::setBusyPause(int ms)
{
    DropboxSteps::setBusyPause(ms);
}

void DropboxController::setAccountCheck(std::function<void()> check)
{
    DropboxSteps::setAccountCheck(std::move(check));
}

void DropboxController::userInfoWithCompletionHandler(
    std::function<void(const DropboxAccount&)> done)
{
    DropboxClient* client = steps_.client();
    if (!client)
        return;
    DropboxRequest* request = client->currentAccount();
    steps_.track(request, false, false);
    connect(request, &DropboxRequest::finished, this, [this, done](const DropboxResult& result) {
        if (!result.ok) {
            steps_.failed("user info", result);
            return;
        }
        const DropboxAccount account = DropboxClient::accountFrom(result.payload);
        userName_ = account.displayName;
        if (done)
            done(account);
    });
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
    released_ = true;
    stop();
    deleteWhenDone();
}

void DropboxController::deleteWhenDone()
{
    if (released_ && !running_ && !steps_.hasRequests())
        deleteLater();
}

// --- Jobs -----------------------------------------------------------------------------------

void DropboxController::startJob(JobTask<> job)
{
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
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void DropboxController::announce(const QString& name, qint64 count)
{
    post([this, name, count] {
        // Nothing of a stopped job is shown after its Stop.
        if (stopped())
            return;
        if (importDelegate_)
            importDelegate_->updateProgressNameAndValue(name, count);
        if (exportDelegate_)
            exportDelegate_->updateProgressNameAndValue(name, count);
    });
}

void DropboxController::getBackupList()
{
    startJob(getBackupListJob());
}

void DropboxController::getExportedList()
{
    startJob(getExportedListJob());
}

void DropboxController::exportFiles(const QList<UploadItem>& items)
{
    startJob(exportFilesJob(items));
}

void DropboxController::backupFiles(const QString& backupFolder, const QList<UploadItem>& items)
{
    startJob(backupFilesJob(backupFolder, items));
}

void DropboxController::downloadFiles(const QStringList& remotePaths, const QString& localFolder)
{
    startJob(downloadFilesJob(remotePaths, localFolder));
}

void DropboxController::downloadBackup(const QString& remoteFolder, const QString& localFolder)
{
    startJob(downloadBackupJob(remoteFolder, localFolder));
}

#include "moc_DropboxController.cpp"
