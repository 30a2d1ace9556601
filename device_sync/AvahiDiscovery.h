#pragma once

#include "DeviceDiscovery.h"

#include <QHash>

#include <memory>

// Discovery through the system's Avahi daemon (over D-Bus). Avahi runs its callbacks on a
// thread of its own; they are handed to the main thread before they reach the delegate.
class AvahiDiscovery : public DeviceDiscovery {
public:
    AvahiDiscovery();
    ~AvahiDiscovery() override;
    AvahiDiscovery(const AvahiDiscovery&) = delete;
    AvahiDiscovery& operator=(const AvahiDiscovery&) = delete;

    void setDelegate(DeviceDiscoveryDelegate* delegate) override { delegate_ = delegate; }
    bool browse(const QString& type) override;
    void resolve(const DiscoveredService& service, int timeoutMs) override;
    void stop() override;

    struct Private;

private:
    void found(const DiscoveredService& service);
    void removed(const DiscoveredService& service);
    void resolved(const DiscoveredService& service, const QString& address, int port);
    void notResolved(const DiscoveredService& service);

    std::unique_ptr<Private> d_;
    DeviceDiscoveryDelegate* delegate_ = nullptr;
    // How many interface and protocol pairs show each service, by name.
    QHash<QString, int> seen_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
