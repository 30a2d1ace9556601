/*
 * Returns the first text that inet_pton accepts as an IPv4 address; other texts are skipped.
 */
#include "DeviceDiscovery.h"

#include <arpa/inet.h>

QString DeviceDiscovery::firstIPv4Address(const QStringList& addresses)
{
    for (const QString& text : addresses) {
        in_addr address{};
        if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1)
            return text;
    }
    return {};
}
