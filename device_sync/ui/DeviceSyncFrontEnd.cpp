/*
 * Runs the menu's syncs, backups, restores and deletions from the main window and follows one
 * companion service on the local network. The discovery callbacks keep the first service seen,
 * resolve it and store its address and port. A device command uses that address while it is held
 * and otherwise offers a typed one. Each run is a SyncManager with its SyncSheet. newRun creates
 * them only while no run exists and registers them with the quit-refusal registry, and runEnded
 * releases all three once the manager emits ended.
 */
#include "DeviceSyncFrontEnd.h"

#include "Alert.h"
#include "BackupFolders.h"
#include "CloudDriveBackups.h"
#include "FolderPaths.h"
#include "IPWindow.h"
#include "PreferencesWindow.h"
#include "QuitRefusalRegistry.h"
#include "ServiceLog.h"
#include "SettingsKeys.h"
#include "SyncManager.h"
#include "SyncSheet.h"
#include "WebAddress.h"

#include <QApplication>
#include <QDir>

DeviceSyncFrontEnd::DeviceSyncFrontEnd(QWidget* mainWindow, Hooks hooks, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), hooks_(std::move(hooks)),
      cloud_(CloudDriveBackups::shared())
{
    // Any empty hook gets a default. The address dialog treats a cancel or an empty address as no
    // answer, a sync falls back to the backup's close-all check, and the empty template is the
    // built-in None.db.
    if (!hooks_.askAddress)
        hooks_.askAddress = [this](int userInfo) -> std::optional<QString> {
            IPWindow window(mainWindow_);
            window.setUserInfo(userInfo);
            if (window.exec() != QDialog::Accepted || window.address().isEmpty())
                return std::nullopt;
            return window.address();
        };
    if (!hooks_.closeAllDbsBeforeSync)
        hooks_.closeAllDbsBeforeSync = hooks_.closeAllDbsBeforeBackup;
    if (!hooks_.emptyTemplatePath)
        hooks_.emptyTemplatePath = [] {
            return QDir(FolderPaths::builtInTemplatesPath()).filePath(QStringLiteral("None.db"));
        };
}

DeviceSyncFrontEnd::~DeviceSyncFrontEnd()
{
    // The delegate is cleared first so that discovery cannot call back into an object being
    // destroyed.
    if (discovery_)
        discovery_->setDelegate(nullptr);
    delete manager_; // ends a run that is still under way
    delete sheet_;
    // A token exists only while a run is registered, because runEnded zeroes it.
    if (quitToken_)
        QuitRefusalRegistry::instance().end(quitToken_);
}

void DeviceSyncFrontEnd::startDiscovery(DeviceDiscovery* discovery)
{
    discovery_ = discovery;
    if (!discovery_)
        return;
    discovery_->setDelegate(this);
    // When browse fails, only the typed-address path of deviceCommand can reach a device.
    if (!discovery_->browse(QStringLiteral("_cdx._tcp.")))
        qCInfo(lcServices, "the local network is not searched for the phone (no Avahi daemon)");
}

// --- discovery

void DeviceSyncFrontEnd::serviceFound(const DiscoveredService& service)
{
    if (service_)
        return; // the first one found is kept
    // The address and port are cleared until resolve answers, so deviceCommand does not count the
    // service as held in the meantime.
    service_ = service;
    address_.clear();
    port_ = 0;
    if (discovery_)
        discovery_->resolve(service, kResolveTimeoutMs);
}

void DeviceSyncFrontEnd::serviceRemoved(const DiscoveredService& service)
{
    // Only the held service matters, since services found after it were never kept.
    if (!service_ || !(*service_ == service))
        return;
    service_.reset();
    address_.clear();
    if (manager_)
        manager_->serverDisappeared();
}

void DeviceSyncFrontEnd::serviceResolved(const DiscoveredService& service, const QString& address,
                                         int port)
{
    if (!service_ || !(*service_ == service))
        return;
    address_ = address;
    port_ = port;
}

void DeviceSyncFrontEnd::serviceNotResolved(const DiscoveredService& service)
{
    // A failed resolve drops the service, so the next service found can be kept and resolved.
    if (service_ && *service_ == service)
        service_.reset();
}

// --- runs

bool DeviceSyncFrontEnd::runActive() const
{
    return manager_ != nullptr;
}

SyncManager* DeviceSyncFrontEnd::newRun(const QString& what)
{
    // Only one run at a time. A second request beeps and returns null, and every caller checks for
    // that.
    if (manager_) {
        QApplication::beep();
        return nullptr;
    }
    // A file manager may have removed a folder of the program's meanwhile (Backups, say): it is
    // there again for the run. What cannot be made fails the run, which then says why.
    (void)FolderPaths::makeProgramFolders();
    sheet_ = new SyncSheet(mainWindow_);
    manager_ = new SyncManager(sheet_, this);
    manager_->setCloudBackups(cloud_);
    sheet_->setManager(manager_);
    // The lambdas capture this particular manager, so a quit or an ended signal from a run that
    // has since been replaced leaves the current run alone.
    SyncManager* manager = manager_;
    // Stop is safe at any moment: a swap under way ends first. The registry's stop is the quit
    // alert's Stop and Quit: the program ends with the run, whatever it would still show.
    quitToken_ = QuitRefusalRegistry::instance().begin(what, [this, manager] {
        if (manager_ == manager)
            manager->abortForQuit();
    });
    connect(manager, &SyncManager::ended, this,
            [this, manager](bool reload) { runEnded(manager, reload); });
    return manager_;
}

SyncSheet* DeviceSyncFrontEnd::sheet() const
{
    return sheet_;
}

void DeviceSyncFrontEnd::runEnded(SyncManager* manager, bool reload)
{
    // An ended signal from any manager other than the current one is ignored.
    if (manager != manager_)
        return;
    // The run is over: what it left is settled when the library reads its folder.
    QuitRefusalRegistry::instance().end(quitToken_);
    quitToken_ = 0;
    if (reload && hooks_.reloadDbArray)
        hooks_.reloadDbArray();
    // The deletion is deferred because this runs inside the manager's own ended signal.
    manager_->deleteLater();
    if (sheet_)
        sheet_->deleteLater();
    manager_ = nullptr;
    sheet_ = nullptr;
}

bool DeviceSyncFrontEnd::mayStart(const std::function<bool(const QString&)>& closeAll,
                                  const QString& place)
{
    if (runActive()) {
        QApplication::beep();
        return false;
    }
    // An empty closeAll means there is nothing to close. Otherwise the hook's answer for the named
    // place decides whether the run may start.
    return !closeAll || closeAll(place);
}

void DeviceSyncFrontEnd::backupNow()
{
    if (mayStart(hooks_.closeAllDbsBeforeBackup, QStringLiteral("User Disk")))
        startBackupOnlyLocal();
}

void DeviceSyncFrontEnd::startBackupOnlyLocal()
{
    if (SyncManager* manager = newRun(tr("Backup"))) {
        BackupFolders::cleanBackupFolder();
        // With an empty address and port 0, unlike the device backup in startDeviceRun, which
        // passes the resolved or typed address.
        manager->startBackup(QString(), 0,
                             hooks_.databasesList ? hooks_.databasesList() : QStringList());
    }
}

void DeviceSyncFrontEnd::manageLocal(BackupLocation location, bool remove)
{
    if (SyncManager* manager = newRun(remove ? tr("Delete backups") : tr("Restore")))
        manager->manageBackups(location, QString(), remove, 0);
}

void DeviceSyncFrontEnd::restoreNow()
{
    if (mayStart(hooks_.closeAllDbsBeforeRestore, QStringLiteral("User Disk")))
        manageLocal(BackupLocation::ThisComputer, false);
}

void DeviceSyncFrontEnd::deleteNow()
{
    // No close-all check here, unlike restore. newRun still refuses while a run is active.
    manageLocal(BackupLocation::ThisComputer, true);
}

void DeviceSyncFrontEnd::syncWithCloudFolder()
{
    if (!mayStart(hooks_.closeAllDbsBeforeSync, QStringLiteral("Cloud Folder")))
        return;
    if (SyncManager* manager = newRun(tr("Sync"))) {
        manager->setEmptyTemplatePath(hooks_.emptyTemplatePath());
        manager->syncWithCloudFolder(hooks_.databasesList ? hooks_.databasesList() : QStringList());
    }
}

bool DeviceSyncFrontEnd::hasCloudFolder()
{
    // Without a cloud backups folder, the preferences alert explains why and no run starts.
    if (cloud_ && cloud_->backupsFolder())
        return true;
    PreferencesWindow::alertNoCloudFolder(mainWindow_);
    return false;
}

void DeviceSyncFrontEnd::restoreFromCloudFolder()
{
    if (hasCloudFolder() &&
        mayStart(hooks_.closeAllDbsBeforeRestore, QStringLiteral("Cloud Folder")))
        manageLocal(BackupLocation::CloudFolder, false);
}

void DeviceSyncFrontEnd::deleteCloudFolderBackups()
{
    if (hasCloudFolder())
        manageLocal(BackupLocation::CloudFolder, true);
}

void DeviceSyncFrontEnd::syncNow()
{
    if (mayStart(hooks_.closeAllDbsBeforeSync, QStringLiteral("iOS Device")))
        deviceCommand(DeviceCommand::Sync);
}

void DeviceSyncFrontEnd::backupDeviceNow()
{
    deviceCommand(DeviceCommand::Backup);
}

void DeviceSyncFrontEnd::restoreDeviceNow()
{
    deviceCommand(DeviceCommand::Restore);
}

void DeviceSyncFrontEnd::deviceCommand(DeviceCommand command)
{
    // With no hook, this only checks for an active run. The sync's close-all check already ran in
    // syncNow.
    if (!mayStart({}, {}))
        return;
    const bool backup = command == DeviceCommand::Backup;
    const bool sync = command == DeviceCommand::Sync;
    // A service counts as held only once it has resolved to a non-empty address.
    const bool held = service_ && !address_.isEmpty();
    AlertRequest request;
    request.messageText = sync ? tr("Sync with an iOS device") : tr("Sync with Cardexo for iOS");
    const QString verb = sync ? tr("Sync") : backup ? tr("Backup") : tr("Restore");
    if (held)
        request.informativeText =
            sync     ? tr("Click on Sync button to sync your data with Cardexo for iOS.")
            : backup ? tr("Click on Backup button to backup your data. iOS device Databases will "
                          "be saved.")
                     : tr("Click on Restore button to restore your data.");
    else if (sync)
        request.informativeText =
            tr("Before clicking Sync, please ensure that:\n• Cardexo for iOS is open on the "
               "\"Databases\" view.\n• This computer and your iOS device are connected to the same "
               "Wi-Fi network supporting Bonjour.");
    else
        request.informativeText =
            tr("Before to click %1, please ensure that:\n• Cardexo for iOS is open on the "
               "\"Databases\" view.\n• This computer and your iOS device are connected to the same "
               "Wi-Fi network supporting Bonjour.")
                .arg(verb);
    request.buttons = {verb, tr("Cardexo for iOS"), tr("Cancel")};
    request.escapeButton = 2;
    // Buttons by index: 0 is the verb, 1 opens the companion page setting, and 2 is Cancel, which
    // Escape also picks.
    const int answer = Alert::run(request, mainWindow_).button;
    if (answer == 1) {
        WebAddress::openSetting(SettingsKey::CompanionPageURL);
        return;
    }
    if (answer != 0)
        return;
    if (held) {
        startDeviceRun(command, address_, port_);
        return;
    }
    AlertRequest cannot;
    cannot.messageText = tr("Cannot connect");
    cannot.informativeText =
        tr("If Cardexo for iOS is open on the \"Databases\" view and this computer and your iOS "
           "device are connected to the same Wi-Fi network supporting Bonjour, you can try to "
           "enter the IP address of the iOS device. You can find the iOS device IP address in "
           "Tools > Sync Instructions.");
    if (!sync)
        cannot.informativeText +=
            QLatin1Char(' ') +
            (backup ? tr("To back up only the databases of this computer just press Backup.")
                    : tr("To restore only the databases of this computer just press Restore."));
    cannot.buttons = {tr("Enter iOS device IP"), sync ? tr("OK") : tr("Cancel")};
    cannot.help = [] { WebAddress::openSetting(SettingsKey::HelpPageURL); };
    // Any answer other than "Enter iOS device IP" ends the command here.
    if (Alert::run(cannot, mainWindow_).button != 0)
        return;
    // The command's number is passed as the dialog's user info. A typed address always uses
    // kDevicePort instead of a resolved port.
    const std::optional<QString> typed = hooks_.askAddress(int(command));
    if (typed)
        startDeviceRun(command, *typed, kDevicePort);
}

void DeviceSyncFrontEnd::startDeviceRun(DeviceCommand command, const QString& ip, int port)
{
    SyncManager* manager = newRun(command == DeviceCommand::Sync     ? tr("Sync")
                                  : command == DeviceCommand::Backup ? tr("Backup")
                                                                     : tr("Restore"));
    // Null when another run started while the alerts were open.
    if (!manager)
        return;
    if (command == DeviceCommand::Sync) {
        manager->setEmptyTemplatePath(hooks_.emptyTemplatePath());
        manager->startSync(ip, port, hooks_.databasesList ? hooks_.databasesList() : QStringList());
    } else if (command == DeviceCommand::Backup) {
        BackupFolders::cleanBackupFolder();
        manager->startBackup(ip, port,
                             hooks_.databasesList ? hooks_.databasesList() : QStringList());
    } else {
        // Restore reads from the device location, and remove is false, so nothing is deleted.
        manager->manageBackups(BackupLocation::Device, ip, false, port);
    }
}

#include "moc_DeviceSyncFrontEnd.cpp"
