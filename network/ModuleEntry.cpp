/*
 * Exports a C entry point that hands out this library's network module.
 */
#include "NetworkModule.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const Network::Module* cardexo_network_module()
{
    return NetworkModule::module();
}
