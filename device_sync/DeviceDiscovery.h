#pragma once

#include <QString>
#include <QStringList>

// One companion service seen on the local network.
struct DiscoveredService {
    QString name;
    QString type;   // "_cdx._tcp"
    QString domain; // "local"

    bool operator==(const DiscoveredService& other) const = default;
};

// Receives discovery events, always on the main thread.
class DeviceDiscoveryDelegate {
public:
    virtual ~DeviceDiscoveryDelegate() = default;
    virtual void serviceFound(const DiscoveredService& service) = 0;
    virtual void serviceRemoved(const DiscoveredService& service) = 0;
    // `address` is IPv4 in dotted decimal text.
    virtual void serviceResolved(const DiscoveredService& service, const QString& address,
                                 int port) = 0;
    virtual void serviceNotResolved(const DiscoveredService& service) = 0;
};

// The local-network browse and resolve of the companion's service. A service is reported found
// once, however many interfaces and protocols it shows on, and removed when it is gone from all.
class DeviceDiscovery {
public:
    virtual ~DeviceDiscovery() = default;

    // Not owned.
    virtual void setDelegate(DeviceDiscoveryDelegate* delegate) = 0;
    // Starts browsing for `type` ("_cdx._tcp." or "_cdx._tcp") in the default domain; false when
    // the discovery service cannot be reached.
    virtual bool browse(const QString& type) = 0;
    // Resolves a found service; reports serviceNotResolved when no IPv4 address came within
    // `timeoutMs`.
    virtual void resolve(const DiscoveredService& service, int timeoutMs) = 0;
    virtual void stop() = 0;

    // The first IPv4 address of a list of address texts, or an empty text.
    static QString firstIPv4Address(const QStringList& addresses);
};
