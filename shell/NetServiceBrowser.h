#pragma once

#include <QString>

// The local-network service browse (the discovery interface of device sync). The application
// controller starts it once after the access-code gate; its events go to the device sync front
// end, which owns the browser's delegate.
class NetServiceBrowser {
public:
    virtual ~NetServiceBrowser() = default;
    // Type "_cdx._tcp.", domain "" (the default domains).
    virtual void searchForServicesOfType(const QString& type, const QString& domain) = 0;
    virtual void stop() = 0;
};
