/*
 * Exports the network module's entry point under the name CARDEXO_NETWORK_ENTRY gives.
 */
#include "NetworkModule.h"

#include <QtGlobal>

// C linkage leaves the symbol unmangled, so a lookup by that string finds it.
extern "C" Q_DECL_EXPORT const void* cardexo_network_module()
{
    return NetworkModule::module();
}
