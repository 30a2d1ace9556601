#pragma once

#include <QString>

#include <memory>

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

// Devices are looked for once a window has painted: the search loads the discovery's client
// library and asks its daemon, and what it finds is only needed by a sync. A stop before that
// paint drops the search.
class BrowserAfterFirstPaint : public NetServiceBrowser {
public:
    explicit BrowserAfterFirstPaint(std::unique_ptr<NetServiceBrowser> browser);

    void searchForServicesOfType(const QString& type, const QString& domain) override;
    void stop() override;

private:
    std::shared_ptr<NetServiceBrowser> browser_;
    // Alive while a search waits for the paint.
    std::shared_ptr<int> pending_;
};
