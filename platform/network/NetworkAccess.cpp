#include "NetworkAccess.h"

#include "ProgramModule.h"

namespace Network {
namespace {
// Constant-initialised: a built-in module is provided from other files' static initialisers.
constinit ProgramModule::Slot<Module> g_module{"cardexo-network.so", CARDEXO_NETWORK_ENTRY};
} // namespace

void provideBuiltIn(const Module* module)
{
    g_module.provideBuiltIn(module);
}

const Module* module(QString* error)
{
    return g_module.get(error);
}

} // namespace Network
