#pragma once

#include "DeviceDiscovery.h"

#include <QList>
#include <QString>

// Discovery driven by the test: it says what the network would report.
class FakeDiscovery : public DeviceDiscovery {
public:
    DeviceDiscoveryDelegate* delegate = nullptr;
    QString browsedType;
    QList<DiscoveredService> resolving;

    void setDelegate(DeviceDiscoveryDelegate* d) override { delegate = d; }
    bool browse(const QString& type) override
    {
        browsedType = type;
        return true;
    }
    void resolve(const DiscoveredService& service, int) override { resolving << service; }
    void stop() override {}
};
