#include "NetworkAccess.h"

#include "ProgramModule.h"

namespace Network {
namespace {

const Module*& builtIn()
{
    static const Module* provided = nullptr;
    return provided;
}

} // namespace

void provideBuiltIn(const Module* module)
{
    builtIn() = module;
}

const Module* module(QString* error)
{
    if (const Module* provided = builtIn())
        return provided;
    return static_cast<const Module*>(
        ProgramModule::open(QStringLiteral("cardexo-network.so"), CARDEXO_NETWORK_ENTRY, error));
}

} // namespace Network
