/*
 * Wires the Dropbox side into the shell's services and runs the cloud-drive backup. The single
 * DropboxClient is built on first use, once the application object exists, and registered as
 * shared. The services, the account linker and StartupClient all reach it through programClient.
 * How "Go to settings" opens the preferences lives in a function-local static: install sets a
 * default that calls showPreferences, and setShowDropboxSettings replaces it. The backup shows a
 * sheet with no button, copies on a worker, then shows the result.
 */
#include "CloudServices.h"

#include "Alert.h"
#include "Background.h"
#include "CloudFolderController.h"
#include "DropboxAccountLinker.h"
#include "DropboxApiClient.h"
#include "DropboxClient.h"
#include "DropboxController.h"
#include "FileFailure.h"
#include "KeychainSecretStore.h"
#include "KeychainTokenStore.h"
#include "ShellServices.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A function-local static, so it exists before any caller and is shared by install,
// setShowDropboxSettings and checkAccount.
std::function<void()>& showDropboxSettings()
{
    static std::function<void()> show;
    return show;
}

// The client of the whole run, made at its first use: its network access needs the
// application object, which does not exist yet when the services are registered.
DropboxClient* programClient()
{
    static DropboxClient* client = nullptr;
    // Before the application object exists this answers null and a later call tries again; once
    // made, the client is parented to the application and never rebuilt.
    if (!client && QCoreApplication::instance()) {
        client =
            new DropboxClient(std::make_unique<KeychainTokenStore>(), QCoreApplication::instance());
        DropboxClient::setShared(client);
    }
    return client;
}

// The start-up side of our client. Old access tokens of an earlier client do not exist here,
// so there is never a migration to run.
class StartupClient : public DropboxApiClient {
public:
    void setupWithAppKeyDesktop(const QString& appKey) override
    {
        // With a null client, before the application exists, the app key is left unset.
        if (DropboxClient* client = programClient())
            client->setupWithAppKey(appKey);
    }
    bool checkAndPerformV1TokenMigration(const std::function<void(const MigrationOutcome&)>&,
                                         const QString&, const QString&) override
    {
        // Always false: no migration runs, so this never calls the callback.
        return false;
    }
};

} // namespace

void CloudServices::install(ShellServices& services)
{
    // These live for the whole run.
    static StartupClient startup;
    static DropboxAccountLinker accountLink(programClient);
    // Each lookup makes sure the client exists before handing out the start-up side, which
    // forwards to it.
    services.dropboxClient = [] {
        programClient();
        return &startup;
    };
    services.dropboxAccountLink = [] { return &accountLink; };
    services.cloudDriveAvailable = [] {
        return CloudFolderController::instance().cloudFolderAvailable();
    };
    // Captures services by reference; the header requires them to outlive the run.
    showDropboxSettings() = [&services] {
        if (services.showPreferences)
            services.showPreferences();
    };
    DropboxController::setAccountCheck([] { checkAccount(); });
    SecretStore::setShared(std::make_unique<KeychainSecretStore>());
}

void CloudServices::setShowDropboxSettings(std::function<void()> show)
{
    showDropboxSettings() = std::move(show);
}

bool CloudServices::checkAccount(QWidget* parent)
{
    if (DropboxController::isLinked())
        return true;
    AlertRequest request;
    request.messageText = QObject::tr("Dropbox connection is not set or expired.");
    request.informativeText =
        QObject::tr("Please go to the dropbox settings to set up a connection.");
    request.buttons = {QObject::tr("Go to settings"), QObject::tr("Cancel")};
    // Button 0 is "Go to settings"; Cancel or a dismissed alert only answers false.
    if (Alert::run(request, parent).button == 0) {
        if (showDropboxSettings())
            showDropboxSettings()();
    }
    return false;
}

void CloudServices::backupToCloudDrive(const QStringList& files,
                                       const std::optional<QStringList>& templates, QWidget* window,
                                       std::function<void()> done)
{
    CloudFolderController& controller = CloudFolderController::instance();
    if (!controller.cloudFolderAvailable()) {
        if (done)
            done();
        return;
    }
    // The waiting sheet has no button: it ends with the backup.
    auto* sheet = new QDialog(window ? window->window() : nullptr, Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(QObject::tr("Creating backup in the Cloud Folder"), sheet));
    auto* bar = new QProgressBar(sheet);
    // A range of 0 to 0 makes the bar a busy indicator, since the backup reports no progress.
    bar->setRange(0, 0);
    bar->setMinimumWidth(300);
    layout->addWidget(bar);
    sheet->open();

    Background::run(
        sheet,
        [files, templates] {
            FileFailure::clear(); // an earlier run's failure on this thread is not this one's
            const QString error = CloudFolderController::instance().runBackup(files, templates);
            // An empty string stays empty and means success; only an error goes through
            // FileFailure::withCause.
            return error.isEmpty() ? error : FileFailure::withCause(error);
        },
        [sheet, window, done](const QString& error) {
            // The waiting sheet closes first (WA_DeleteOnClose deletes it), then the result sheet
            // opens; done runs only after that sheet is answered.
            sheet->close();
            AlertRequest result;
            result.messageText = error.isEmpty()
                                     ? QObject::tr("Backup in the Cloud Folder succeeded")
                                     : QObject::tr("Backup in the Cloud Folder failed");
            result.icon = error.isEmpty() ? AlertIcon::Information : AlertIcon::Warning;
            result.informativeText = error;
            Alert::openSheet(window, result, [done](const AlertResult&) {
                if (done)
                    done();
            });
        });
}
