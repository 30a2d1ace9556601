#pragma once

#include "NetworkAccess.h"

// The inside of the network module: Qt's network access and our own transfer threads.
namespace NetworkModule {
// Requests go through the proxies the system names (the *_proxy variables, the desktop's
// settings); the module turns this on when it first makes a client.
void useSystemProxyConfiguration();
const Network::Module* module();
} // namespace NetworkModule
