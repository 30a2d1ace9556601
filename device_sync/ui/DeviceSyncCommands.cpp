/*
 * Hands the menu's sync, backup, restore and deletion commands to the device-sync front end, which
 * this class creates and owns along with the discovery object. The browser it hands out borrows
 * both of them. It turns a search request into the front end's startDiscovery and a stop into the
 * discovery's stop. Checks such as a run already under way are left to the front end's own entry
 * points.
 */
#include "DeviceSyncCommands.h"

#include "DeviceDiscovery.h"
#include "MenuCommandTag.h"

DeviceSyncCommands::DeviceSyncCommands(QWidget* mainWindow, DeviceSyncFrontEnd::Hooks hooks,
                                       std::unique_ptr<DeviceDiscovery> discovery)
    : discovery_(std::move(discovery)),
      frontEnd_(std::make_unique<DeviceSyncFrontEnd>(mainWindow, std::move(hooks)))
{
}

namespace {
// Holds a reference and a raw pointer and owns neither, so it must not outlive the
// DeviceSyncCommands that made it.
class FrontEndBrowser : public NetServiceBrowser {
public:
    FrontEndBrowser(DeviceSyncFrontEnd& frontEnd, DeviceDiscovery* discovery)
        : frontEnd_(frontEnd), discovery_(discovery)
    {
    }
    // Both arguments are ignored, because the front end browses for its own fixed service type.
    void searchForServicesOfType(const QString&, const QString&) override
    {
        frontEnd_.startDiscovery(discovery_);
    }
    void stop() override
    {
        // discovery_ is null when the commands were built without a discovery object, and then
        // stop does nothing.
        if (discovery_)
            discovery_->stop();
    }

private:
    DeviceSyncFrontEnd& frontEnd_;
    DeviceDiscovery* discovery_;
};
} // namespace

std::unique_ptr<NetServiceBrowser> DeviceSyncCommands::makeBrowser()
{
    return std::make_unique<FrontEndBrowser>(*frontEnd_, discovery_.get());
}

DeviceSyncCommands::~DeviceSyncCommands()
{
    // The front end lets go of the discovery first.
    frontEnd_.reset();
}

// Returns true for exactly the nine tags that perform handles and false for any other tag.
bool DeviceSyncCommands::validate(int tag, QAction&)
{
    switch (tag) {
    case MenuSyncWithDevice:
    case MenuBackUpOnThisComputer:
    case MenuRestoreFromThisComputer:
    case MenuDeleteThisComputerBackups:
    case MenuBackUpDevice:
    case MenuRestoreDevice:
    case MenuSyncWithCloudFolder:
    case MenuRestoreFromCloudFolder:
    case MenuDeleteCloudFolderBackups:
        // While a run is active the command only beeps, as the front end does.
        return true;
    default:
        return false;
    }
}

// Each known tag goes to one front-end entry point, and unknown tags do nothing.
void DeviceSyncCommands::perform(int tag)
{
    switch (tag) {
    case MenuSyncWithDevice:
        frontEnd_->syncNow();
        break;
    case MenuBackUpOnThisComputer:
        frontEnd_->backupNow();
        break;
    case MenuRestoreFromThisComputer:
        frontEnd_->restoreNow();
        break;
    case MenuDeleteThisComputerBackups:
        frontEnd_->deleteNow();
        break;
    case MenuBackUpDevice:
        frontEnd_->backupDeviceNow();
        break;
    case MenuRestoreDevice:
        frontEnd_->restoreDeviceNow();
        break;
    case MenuSyncWithCloudFolder:
        frontEnd_->syncWithCloudFolder();
        break;
    case MenuRestoreFromCloudFolder:
        frontEnd_->restoreFromCloudFolder();
        break;
    case MenuDeleteCloudFolderBackups:
        frontEnd_->deleteCloudFolderBackups();
        break;
    default:
        break;
    }
}
