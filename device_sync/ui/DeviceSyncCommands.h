#pragma once

#include "CommandTarget.h"
#include "DeviceSyncFrontEnd.h"
#include "NetServiceBrowser.h"

#include <memory>

class DeviceDiscovery;

// The sync, backup, restore and deletion commands of the menu, performed by the device-sync
// front end.
// Owns the front end and the discovery it browses with; the browse starts when the application
// controller asks for it, after the access-code gate.
class DeviceSyncCommands : public CommandTarget {
public:
    DeviceSyncCommands(QWidget* mainWindow, DeviceSyncFrontEnd::Hooks hooks,
                       std::unique_ptr<DeviceDiscovery> discovery);
    ~DeviceSyncCommands() override;

    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;
    DeviceSyncFrontEnd& frontEnd() { return *frontEnd_; }
    // The browse for the companion, as the application controller starts it.
    std::unique_ptr<NetServiceBrowser> makeBrowser();

private:
    std::unique_ptr<DeviceDiscovery> discovery_;
    std::unique_ptr<DeviceSyncFrontEnd> frontEnd_;
};
